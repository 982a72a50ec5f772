// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "register_error.h"
#include "secure_bytes.h"

namespace karvel {

// Asks for a password until `open` accepts one. `ask(afterWrongPassword)`
// gives a password, or none when the user cancels; `open(password)` throws
// WrongPassword for a wrong one, and the next question says so. Any other
// error of `open` goes to the caller.
template <typename Ask, typename Open>
auto askUntilOpened(Ask&& ask, Open&& open) -> std::optional<std::invoke_result_t<Open&, const SecureBytes&>>
{
    for (bool wrong = false;; wrong = true) {
        std::optional<SecureBytes> password = ask(wrong);
        if (!password)
            return std::nullopt;
        try {
            return open(*password);
        } catch (const WrongPassword&) {
        }
    }
}

} // namespace karvel
