// SPDX-License-Identifier: GPL-3.0-or-later
#include "key_typer.h"

#include <string>

namespace karvel::platform {

// The message names the step and the reason, never the text.
UntypableText::UntypableText(std::size_t step, UntypableReason reason)
    : std::invalid_argument("the text of step " + std::to_string(step) + " cannot be typed")
    , step_(step)
    , reason_(reason)
{
}

} // namespace karvel::platform
