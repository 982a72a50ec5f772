// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard_layout.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include "platform/x11/xcb_xkb.h"

namespace karvel::platform {

namespace {

using State = std::unique_ptr<xkb_state, decltype(&xkb_state_unref)>;

// A fresh state holds no key down, with only the given locked modifiers and group set. Each caller
// can then press keys in it without what another caller pressed.
State stateIn(xkb_keymap* keymap, xkb_mod_mask_t lockedModifiers, xkb_layout_index_t group)
{
    State state(xkb_state_new(keymap), &xkb_state_unref);
    if (!state)
        throw X11Error("libxkbcommon could not make a keyboard state");
    // The arguments are depressed, latched and locked modifiers, then depressed, latched and
    // locked layout. The group is set as locked.
    xkb_state_update_mask(state.get(), 0, 0, lockedModifiers, 0, 0, group);
    return state;
}

} // namespace

// No default include paths: the keymap is read from the server, never compiled from files.
KeyboardLayout::KeyboardLayout(DisplayConnection& display)
    : display_(display)
    , context_(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES), &xkb_context_unref)
    , keymap_(nullptr, &xkb_keymap_unref)
{
    if (!context_)
        throw X11Error("libxkbcommon could not start");
    // Must succeed before the device id or the keymap can be read through xkb-x11.
    if (!xkb_x11_setup_xkb_extension(display_.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        throw X11ExtensionMissing("the X server has no XKB extension");
    device_ = xkb_x11_get_core_keyboard_device_id(display_.get());
    if (device_ < 0)
        throw X11Error("the X server names no core keyboard");
    reload();
}

KeyboardLayout::~KeyboardLayout() = default;

void KeyboardLayout::reload()
{
    // The cached tables belong to the old keymap. Resetting strokesLocks_ makes the next
    // strokesUnder rebuild them instead of returning them.
    keymap_.reset(xkb_x11_keymap_new_from_device(context_.get(), display_.get(), device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    strokesLocks_.reset();
    if (!keymap_) {
        display_.throwIfLost();
        throw X11Error("the keyboard map could not be read from the X server");
    }
}

KeyboardLocks KeyboardLayout::locks()
{
    // One blocking round trip. It returns the server's locked modifiers, such as Caps Lock, and
    // its current group.
    const xcb_xkb_get_state_cookie_t cookie = xcb_xkb_get_state(display_.get(), static_cast<std::uint16_t>(device_));
    std::unique_ptr<xcb_xkb_get_state_reply_t, decltype(&std::free)> reply(
        xcb_xkb_get_state_reply(display_.get(), cookie, nullptr), &std::free);
    if (!reply) {
        display_.throwIfLost();
        throw X11Error("the keyboard's state could not be read from the X server");
    }
    return {reply->lockedMods, reply->group};
}

const KeyboardLayout::Strokes& KeyboardLayout::strokesUnder(const KeyboardLocks& locks)
{
    // The tables are rebuilt only for other locks or after reload(). The returned reference holds
    // until one of those happens.
    if (strokesLocks_ == locks)
        return strokes_;
    strokes_ = {};
    xkb_keymap* keymap = keymap_.get();
    // The keys that make the levels: one for each of Shift, Level 3 (AltGr)
    // and Level 5. Control and Alt never do: a character typed with them
    // held would be read as a shortcut.
    std::vector<xkb_keycode_t> levelKeys;
    std::vector<xkb_mod_mask_t> levelModifiers;
    for (const xkb_keysym_t modifier :
         {XKB_KEY_Shift_L, XKB_KEY_Shift_R, XKB_KEY_ISO_Level3_Shift, XKB_KEY_ISO_Level5_Shift}) {
        const std::optional<xkb_keycode_t> key = keyFor(modifier, locks.group);
        const xkb_mod_mask_t modifiers = modifiersOf(modifier, locks.group);
        // Skips a modifier the layout lacks, one whose key gives it only beyond level one or among
        // several symbols, and one that sets no real modifier.
        if (!key || firstSymbol(*key, locks.group) != modifier || modifiers == 0)
            continue;
        // One key for each modifier (Shift_R stands in where no Shift_L is).
        if (std::find(levelModifiers.begin(), levelModifiers.end(), modifiers) == levelModifiers.end()) {
            levelKeys.push_back(*key);
            levelModifiers.push_back(modifiers);
        }
    }
    // Fewest modifier keys first, then the lowest key: the plain key of the
    // main block wins over a level reached with modifiers.
    std::vector<unsigned> combinations;
    // Each subset of the level keys as a bitmask. With Shift and AltGr found, 0 to 3 mean none,
    // Shift, AltGr, and both.
    for (unsigned held = 0; held < (1U << levelKeys.size()); ++held)
        combinations.push_back(held);
    // Stable by popcount, so equal counts keep numeric order. With three level keys the order is
    // 0, 1, 2, 4, 3, 5, 6, 7.
    std::stable_sort(combinations.begin(), combinations.end(),
                     [](unsigned a, unsigned b) { return std::popcount(a) < std::popcount(b); });
    for (const unsigned held : combinations) {
        // A fresh state per combination, so keys pressed for the previous one are not still down.
        const State state = stateIn(keymap, locks.lockedModifiers, locks.group);
        Stroke stroke;
        for (std::size_t i = 0; i < levelKeys.size(); ++i)
            if (held & (1U << i)) {
                xkb_state_update_key(state.get(), levelKeys[i], XKB_KEY_DOWN);
                stroke.held.push_back(levelKeys[i]);
            }
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
            // A level key is not recorded as a stroke of its own, since it would count as reached
            // with itself held.
            if (std::find(levelKeys.begin(), levelKeys.end(), key) != levelKeys.end())
                continue;
            const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state.get(), key);
            if (keysym == XKB_KEY_NoSymbol)
                continue;
            stroke.key = key;
            // try_emplace keeps the first stroke found, so the order above makes each keysym or
            // character go to the way with the fewest level keys, then the lowest keycode.
            strokes_.byKeysym.try_emplace(keysym, stroke);
            // Keys that give no character, such as function keys, go only into byKeysym.
            if (const char32_t c = xkb_state_key_get_utf32(state.get(), key))
                strokes_.byCharacter.try_emplace(c, stroke);
        }
    }
    strokesLocks_ = locks;
    return strokes_;
}

std::optional<Stroke> KeyboardLayout::strokeFor(char32_t c, const KeyboardLocks& locks)
{
    const Strokes& strokes = strokesUnder(locks);
    // Both lookups go through the cache, so the first call after a lock change or reload() pays
    // for the rebuild.
    const auto found = strokes.byCharacter.find(c);
    return found == strokes.byCharacter.end() ? std::nullopt : std::optional<Stroke>(found->second);
}

std::optional<Stroke> KeyboardLayout::strokeForKeysym(xkb_keysym_t keysym, const KeyboardLocks& locks)
{
    const Strokes& strokes = strokesUnder(locks);
    const auto found = strokes.byKeysym.find(keysym);
    return found == strokes.byKeysym.end() ? std::nullopt : std::optional<Stroke>(found->second);
}

std::optional<xkb_keycode_t> KeyboardLayout::keyFor(xkb_keysym_t keysym, xkb_layout_index_t group) const
{
    xkb_keymap* keymap = keymap_.get();
    // The state gives no modifiers; it is used only to turn the group into each key's own layout
    // index, which is invalid for a key without one.
    const State state = stateIn(keymap, 0, group);
    // A key that gives it unmodified first (Alt_L, not Meta_L's Shift+Alt).
    for (const bool firstLevelOnly : {true, false})
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
            const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
            if (layout == XKB_LAYOUT_INVALID)
                continue;
            // First pass: level one of every key only. Second pass: all levels. A key giving the
            // keysym unmodified wins over one needing modifiers.
            const xkb_level_index_t levels = firstLevelOnly ? 1 : xkb_keymap_num_levels_for_key(keymap, key, layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t* symbols = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &symbols);
                // With no symbols at that level, count is 0 and the search covers an empty range.
                if (std::find(symbols, symbols + count, keysym) != symbols + count)
                    return key;
            }
        }
    return std::nullopt;
}

xkb_keysym_t KeyboardLayout::firstSymbol(xkb_keycode_t key, xkb_layout_index_t group) const
{
    const State state = stateIn(keymap_.get(), 0, group);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
    if (layout == XKB_LAYOUT_INVALID)
        return XKB_KEY_NoSymbol;
    const xkb_keysym_t* symbols = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap_.get(), key, layout, 0, &symbols);
    // Only a level one with exactly one symbol counts. None or several give NoSymbol.
    return count == 1 ? symbols[0] : XKB_KEY_NoSymbol;
}

xkb_mod_mask_t KeyboardLayout::modifiersOf(xkb_keysym_t keysym, xkb_layout_index_t group) const
{
    const std::optional<xkb_keycode_t> key = keyFor(keysym, group);
    if (!key)
        return 0;
    const State state = stateIn(keymap_.get(), 0, group);
    // Pressing the key alone in an empty state shows which modifier mask it sets.
    xkb_state_update_key(state.get(), *key, XKB_KEY_DOWN);
    // The first eight modifiers of a map read from an X server are its real
    // ones, in the order of the X masks (Shift, Lock, Control, Mod1...).
    return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_EFFECTIVE) & 0xffU;
}

std::vector<xkb_keycode_t> KeyboardLayout::keysWithoutSymbols() const
{
    std::vector<xkb_keycode_t> keys;
    xkb_keymap* keymap = keymap_.get();
    // A key with no layout gives no symbol in XKB. The list comes out in ascending order, and
    // findFree walks it from the end.
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key)
        if (xkb_keymap_num_layouts_for_key(keymap, key) == 0)
            keys.push_back(key);
    return keys;
}

} // namespace karvel::platform
