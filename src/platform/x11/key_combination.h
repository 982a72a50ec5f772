// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karvel::platform {

// A key with the modifiers held for it, as a setting writes it: "Ctrl+Alt+A".
struct KeyCombination {
    enum Modifier : unsigned { Control = 1U << 0, Alt = 1U << 1, Shift = 1U << 2, Super = 1U << 3 };

    unsigned modifiers = 0;
    // An X keyboard symbol; a letter's lower case one ("A" is XKB_KEY_a).
    std::uint32_t keysym = 0;

    // The modifiers' names (Ctrl or Control, Alt, Shift, Super), in any case
    // and order, each once, then the key: one character, or a key's name
    // ("F12", "Return", "space"). None for anything else, and for a key
    // other than F1 to F35 without Ctrl, Alt or Super: grabbed for the whole
    // desktop, it would take that key from every program.
    static std::optional<KeyCombination> parse(std::string_view text);
    // As parse() reads it back, the modifiers in a fixed order.
    std::string text() const;

    bool operator==(const KeyCombination&) const = default;
};

// Ctrl+Alt+A.
KeyCombination defaultGlobalKey();

} // namespace karvel::platform
