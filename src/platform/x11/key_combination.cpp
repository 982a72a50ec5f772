// SPDX-License-Identifier: GPL-3.0-or-later
#include "key_combination.h"

#include <array>
#include <utility>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/text.h"
#include "platform/x11/typed_text.h"

namespace karvel::platform {

namespace {

// Both "Ctrl" and "Control" parse as Control. text() always writes "Ctrl", so a setting may not
// read back in the spelling it was written with.
constexpr std::array<std::pair<std::string_view, unsigned>, 5> modifierNames{{
    {"Ctrl", KeyCombination::Control},
    {"Control", KeyCombination::Control},
    {"Alt", KeyCombination::Alt},
    {"Shift", KeyCombination::Shift},
    {"Super", KeyCombination::Super},
}};

// The key's symbol: one character, or a name libxkbcommon knows.
std::uint32_t keysymOf(std::string_view key)
{
    if (key.empty() || !isUtf8(key))
        return XKB_KEY_NoSymbol;
    std::size_t at = 0;
    // nextCharacter moves `at` past the first code point. If that reaches the end, the key is one
    // character.
    const char32_t first = nextCharacter(key, at);
    if (at == key.size())
        return xkb_keysym_to_lower(xkb_utf32_to_keysym(first));
    const std::string name(key);
    // Otherwise it is a key's name, matched in any case ("return" finds Return). Lower-casing only
    // changes letter keysyms.
    return xkb_keysym_to_lower(xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE));
}

// Written as its character (A, é, +), not as its symbol's name.
bool isCharacterKey(std::uint32_t keysym)
{
    // Control characters and DEL, and keysyms with no character at all (converted to 0), are
    // written by their names.
    const std::uint32_t c = xkb_keysym_to_utf32(keysym);
    return c >= 0x20 && c != 0x7f;
}

} // namespace

std::optional<KeyCombination> KeyCombination::parse(std::string_view text)
{
    KeyCombination combination;
    for (;;) {
        const std::size_t plus = text.find('+');
        // The last part is the key; "Ctrl++" is Ctrl with the plus key.
        if (plus == std::string_view::npos || plus + 1 == text.size() || plus == 0)
            break;
        const std::string_view name = text.substr(0, plus);
        unsigned modifier = 0;
        for (const auto& [known, value] : modifierNames)
            if (sameIgnoringAsciiCase(name, known))
                modifier = value;
        // An unknown name, or a modifier given twice as in "Ctrl+Control+A", refuses the whole
        // text.
        if (modifier == 0 || (combination.modifiers & modifier))
            return std::nullopt;
        combination.modifiers |= modifier;
        text.remove_prefix(plus + 1);
    }
    combination.keysym = keysymOf(text);
    if (combination.keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    // A modifier's own name in the key's place, as in "Ctrl+Shift", is refused as a key.
    for (const auto& [known, value] : modifierNames)
        if (sameIgnoringAsciiCase(text, known))
            return std::nullopt;
    constexpr unsigned holds = Control | Alt | Super;
    // The XKB keysyms F1 to F35 are consecutive, so one range test covers them.
    const bool functionKey = combination.keysym >= XKB_KEY_F1 && combination.keysym <= XKB_KEY_F35;
    if (!functionKey && !(combination.modifiers & holds))
        return std::nullopt;
    return combination;
}

std::string KeyCombination::text() const
{
    std::string written;
    for (const auto& [name, value] :
         {std::pair<const char*, unsigned>{"Ctrl", Control}, {"Alt", Alt}, {"Shift", Shift}, {"Super", Super}})
        if (modifiers & value)
            written += std::string(name) + "+";
    // Space has a character but is written by name ("space"), so the text never ends in a blank.
    // Letters are written in upper case: XKB_KEY_a gives "A".
    if (isCharacterKey(keysym) && xkb_keysym_to_utf32(keysym) != ' ') {
        char utf8[8] = {};
        if (xkb_keysym_to_utf8(xkb_keysym_to_upper(keysym), utf8, sizeof utf8) > 0)
            return written + utf8;
    }
    char name[64] = {};
    // For example "F12" or "Return". A keysym without a name leaves the text ending in "+".
    if (xkb_keysym_get_name(keysym, name, sizeof name) > 0)
        written += name;
    return written;
}

KeyCombination defaultGlobalKey()
{
    return {KeyCombination::Control | KeyCombination::Alt, XKB_KEY_a};
}

} // namespace karvel::platform
