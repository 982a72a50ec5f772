// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace karvel::platform {

// Why a text cannot be typed as its own characters.
enum class UntypableReason {
    NotUtf8,
    // A control character (a line end, a tab, an escape...): keys that
    // move, send or cancel are typed by their own steps, never out of a text.
    ControlCharacter,
    // A code point no keyboard symbol stands for (a non-character).
    NoKeySymbol,
};

// Why the UTF-8 text cannot be typed, or none when it can. Reads the text
// where it lies: no copy of it is made.
std::optional<UntypableReason> whyUntypable(std::string_view utf8);

// The code point at `at` in a text whyUntypable() accepted, `at` moved past
// it. The text is read where it lies.
char32_t nextCharacter(std::string_view utf8, std::size_t& at);

} // namespace karvel::platform
