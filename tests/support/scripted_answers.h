// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "site_register/secure_bytes.h"

namespace karvel::testing {

// Hands out scripted answers to a password prompt: a text, or none for
// Cancel; none too once the script has run out.
inline std::optional<SecureBytes> nextAnswer(std::deque<std::optional<std::string>>& answers)
{
    if (answers.empty())
        return std::nullopt;
    const std::optional<std::string> answer = answers.front();
    answers.pop_front();
    if (!answer)
        return std::nullopt;
    return SecureBytes::copyOf(*answer);
}

} // namespace karvel::testing
