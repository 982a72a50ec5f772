// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "platform/x11/display_connection.h"

namespace karvel::platform {

// A key to press and the modifier keys to hold down around it.
struct Stroke {
    xkb_keycode_t key = 0;
    std::vector<xkb_keycode_t> held;
};

// What the keyboard's locks select now: the locked modifiers (Num Lock,
// Caps Lock) and the group, that is the layout in use.
struct KeyboardLocks {
    xkb_mod_mask_t lockedModifiers = 0;
    xkb_layout_index_t group = 0;
    bool operator==(const KeyboardLocks&) const = default;
};

// The server's keyboard as XKB describes it, read through libxkbcommon: which
// key, with which of Shift, AltGr (Level 3) and Level 5 held, gives a
// character in the group in use. libxkbcommon's own state machine plays the
// keys, so every type of key, every group and every lock counts exactly as
// in the programs that receive them.
class KeyboardLayout {
public:
    // Throws X11ExtensionMissing when the server has no XKB.
    explicit KeyboardLayout(DisplayConnection& display);
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // Reads the map again, after it changed.
    void reload();
    // Asks the server; throws X11Error.
    KeyboardLocks locks();

    // How to type `c` (or the key `keysym`) under `locks`; none when no key
    // gives it.
    std::optional<Stroke> strokeFor(char32_t c, const KeyboardLocks& locks);
    std::optional<Stroke> strokeForKeysym(xkb_keysym_t keysym, const KeyboardLocks& locks);

    // The key whose symbols in `group` hold `keysym` at any level.
    std::optional<xkb_keycode_t> keyFor(xkb_keysym_t keysym, xkb_layout_index_t group) const;
    // The modifiers a key with `keysym` turns on when pressed (Alt_L: Mod1),
    // as X masks; 0 when no key has it.
    xkb_mod_mask_t modifiersOf(xkb_keysym_t keysym, xkb_layout_index_t group) const;
    // The symbol a key gives at its first level in `group`.
    xkb_keysym_t firstSymbol(xkb_keycode_t key, xkb_layout_index_t group) const;
    // Keys that give nothing in any group.
    std::vector<xkb_keycode_t> keysWithoutSymbols() const;

private:
    struct Strokes {
        std::unordered_map<char32_t, Stroke> byCharacter;
        std::unordered_map<xkb_keysym_t, Stroke> byKeysym;
    };
    const Strokes& strokesUnder(const KeyboardLocks& locks);

    DisplayConnection& display_;
    std::int32_t device_ = -1;
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context_;
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap_;
    std::optional<KeyboardLocks> strokesLocks_;
    Strokes strokes_;
};

} // namespace karvel::platform
