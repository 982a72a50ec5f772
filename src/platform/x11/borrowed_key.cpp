// SPDX-License-Identifier: GPL-3.0-or-later
#include "borrowed_key.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace karvel::platform {

namespace {

// Replies from xcb are malloc'd and must be given back with free, which the unique_ptr does when
// it leaves scope, on every path including a throw.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Reads the core map for a single key. perKey receives the server's keysyms-per-keycode, so the
// vector holds that many entries. A null reply is first checked for a lost connection, so that
// case gets its own message.
std::vector<xcb_keysym_t> coreSymbols(DisplayConnection& display, xcb_keycode_t key, std::uint8_t& perKey)
{
    const Owned<xcb_get_keyboard_mapping_reply_t> reply(
        xcb_get_keyboard_mapping_reply(display.get(), xcb_get_keyboard_mapping(display.get(), key, 1), nullptr),
        &std::free);
    if (!reply) {
        display.throwIfLost();
        throw X11Error("the keyboard map could not be read from the X server");
    }
    perKey = reply->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply.get());
    return {symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(reply.get())};
}

// The keycodes of every key bound to any of the server's modifiers, as one flat list.
std::vector<xcb_keycode_t> modifierKeys(DisplayConnection& display)
{
    const Owned<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(display.get(), xcb_get_modifier_mapping(display.get()), nullptr), &std::free);
    if (!reply) {
        display.throwIfLost();
        throw X11Error("the modifier map could not be read from the X server");
    }
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(reply.get());
    return {keys, keys + xcb_get_modifier_mapping_keycodes_length(reply.get())};
}

} // namespace

NoFreeKey::NoFreeKey()
    : X11Error("every key of the keyboard has a symbol: none can be lent a character")
{
}

xcb_keycode_t BorrowedKey::findFree(DisplayConnection& display, const KeyboardLayout& layout)
{
    const std::vector<xcb_keycode_t> modifiers = modifierKeys(display);
    std::vector<xkb_keycode_t> candidates = layout.keysWithoutSymbols();
    // From the top: the highest codes are the least likely to be a key
    // someone presses meanwhile.
    for (auto key = candidates.rbegin(); key != candidates.rend(); ++key) {
        // Core mapping requests carry 8-bit keycodes, so codes above 255 cannot be lent this way.
        // A modifier key is skipped because lending it a symbol would not stop it from acting as a
        // modifier.
        if (*key > 255 || std::find(modifiers.begin(), modifiers.end(), *key) != modifiers.end())
            continue;
        std::uint8_t perKey = 0;
        const std::vector<xcb_keysym_t> symbols = coreSymbols(display, static_cast<xcb_keycode_t>(*key), perKey);
        // XKB having no symbol for the key is not enough: the core map must also hold only
        // NoSymbol for it. An empty list passes too.
        if (std::all_of(symbols.begin(), symbols.end(), [](xcb_keysym_t s) { return s == XCB_NO_SYMBOL; }))
            return static_cast<xcb_keycode_t>(*key);
    }
    throw NoFreeKey();
}

// held_ is read before anything is lent, so giveBack and the destructor write back exactly the
// symbolsPerKey_-wide list the server had.
BorrowedKey::BorrowedKey(DisplayConnection& display, xcb_keycode_t key)
    : display_(display)
    , key_(key)
    , held_(coreSymbols(display, key, symbolsPerKey_))
{
}

BorrowedKey::~BorrowedKey()
{
    if (!lent_)
        return;
    // Unchecked and only flushed: no reply is waited for, so nothing can be thrown from the
    // destructor.
    xcb_change_keyboard_mapping(display_.get(), 1, key_, symbolsPerKey_, held_.data());
    xcb_flush(display_.get());
}

void BorrowedKey::lend(xkb_keysym_t keysym)
{
    // Sent with two keysyms per keycode, so the key's first group gives keysym at levels one and
    // two.
    const xcb_keysym_t both[2] = {keysym, keysym};
    // Set before the request, so if check throws after the server may already have applied it, the
    // destructor still restores the key.
    lent_ = true;
    display_.check(xcb_change_keyboard_mapping_checked(display_.get(), 1, key_, 2, both), "a key's new symbol");
}

void BorrowedKey::giveBack()
{
    if (!lent_)
        return;
    // lent_ is cleared only once the server accepted the give-back. A refused one leaves the
    // destructor to try again.
    display_.check(xcb_change_keyboard_mapping_checked(display_.get(), 1, key_, symbolsPerKey_, held_.data()),
                   "a key's symbols given back");
    lent_ = false;
}

} // namespace karvel::platform
