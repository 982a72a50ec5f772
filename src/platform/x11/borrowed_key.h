// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/x11/display_connection.h"
#include "platform/x11/keyboard_layout.h"

namespace karvel::platform {

// The layout has no key for a character, and no key is free to lend it: the
// character cannot be typed on this keyboard.
class NoFreeKey : public X11Error {
public:
    NoFreeKey();
};

// A key that gives no symbol at all, lent one symbol for the time of one
// character, then given back exactly as it was: a character the layout has
// no key for (ß on a French keyboard, Ω, CJK) is typed on it.
class BorrowedKey {
public:
    // A key with no symbol in the core map nor in XKB's, and no modifier:
    // pressing it does nothing while it is not lent. Throws NoFreeKey.
    static xcb_keycode_t findFree(DisplayConnection& display, const KeyboardLayout& layout);

    // Keeps what `key` holds now, to give it back.
    BorrowedKey(DisplayConnection& display, xcb_keycode_t key);
    // Gives the key back if it is still lent; a failure then cannot be
    // raised (the error that ended the typing is already on its way).
    ~BorrowedKey();
    BorrowedKey(const BorrowedKey&) = delete;
    BorrowedKey& operator=(const BorrowedKey&) = delete;

    // The key gives `keysym` at both of its first levels, so that a letter
    // stays itself whatever Shift does (one symbol alone would be read as
    // the lower and upper case of a letter). Throws X11Error.
    void lend(xkb_keysym_t keysym);
    // Throws X11Error.
    void giveBack();

private:
    DisplayConnection& display_;
    xcb_keycode_t key_;
    std::uint8_t symbolsPerKey_ = 0;
    std::vector<xcb_keysym_t> held_;
    bool lent_ = false;
};

} // namespace karvel::platform
