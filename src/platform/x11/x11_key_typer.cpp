// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_key_typer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/x11/borrowed_key.h"
#include "platform/x11/display_connection.h"
#include "platform/x11/keyboard_layout.h"
#include "platform/x11/xcb_xkb.h"

namespace karvel::platform {

namespace {

constexpr std::uint8_t lockMask = XCB_MOD_MASK_LOCK;

void fakeKey(DisplayConnection& display, std::uint8_t type, xkb_keycode_t key)
{
    display.check(xcb_test_fake_input_checked(display.get(), type, static_cast<std::uint8_t>(key), XCB_CURRENT_TIME,
                                              XCB_NONE, 0, 0, 0),
                  "a key sent through XTest");
}

// The keys sent down, sent up again in the reverse order, also when the
// typing ends in an error: no key is left down for the user's next keys.
class KeysDown {
public:
    explicit KeysDown(DisplayConnection& display)
        : display_(display)
    {
    }
    ~KeysDown()
    {
        // The error that ended the typing is on its way; these only try.
        for (auto key = keys_.rbegin(); key != keys_.rend(); ++key)
            xcb_test_fake_input(display_.get(), XCB_KEY_RELEASE, static_cast<std::uint8_t>(*key), XCB_CURRENT_TIME,
                                XCB_NONE, 0, 0, 0);
        xcb_flush(display_.get());
    }
    KeysDown(const KeysDown&) = delete;
    KeysDown& operator=(const KeysDown&) = delete;

    void press(xkb_keycode_t key)
    {
        fakeKey(display_, XCB_KEY_PRESS, key);
        keys_.push_back(key);
    }
    void releaseAll()
    {
        while (!keys_.empty()) {
            fakeKey(display_, XCB_KEY_RELEASE, keys_.back());
            keys_.pop_back();
        }
    }

private:
    DisplayConnection& display_;
    std::vector<xkb_keycode_t> keys_;
};

void setCapsLock(DisplayConnection& display, bool locked)
{
    display.check(xcb_xkb_latch_lock_state_checked(display.get(), XCB_XKB_ID_USE_CORE_KBD, lockMask,
                                                   locked ? lockMask : 0, 0, 0, 0, 0, 0),
                  "the Caps Lock state");
}

// Caps Lock unlocked for the time of the typing, then locked again. Under
// it a lent key would give its letter in upper case (it is not a letter key
// of the layout, whose type would take the lock into account), and so would
// a letter's key for an accented letter on some layouts: with it off, every
// character is typed as itself.
class CapsLockOff {
public:
    explicit CapsLockOff(DisplayConnection& display, const KeyboardLocks& locks)
        : display_(display)
        , wasLocked_(locks.lockedModifiers & lockMask)
    {
        if (wasLocked_)
            setCapsLock(display_, false);
    }
    ~CapsLockOff()
    {
        if (!wasLocked_)
            return;
        xcb_xkb_latch_lock_state(display_.get(), XCB_XKB_ID_USE_CORE_KBD, lockMask, lockMask, 0, 0, 0, 0, 0);
        xcb_flush(display_.get());
    }
    CapsLockOff(const CapsLockOff&) = delete;
    CapsLockOff& operator=(const CapsLockOff&) = delete;

    void restore()
    {
        if (wasLocked_)
            setCapsLock(display_, true);
        wasLocked_ = false;
    }

private:
    DisplayConnection& display_;
    bool wasLocked_;
};

bool isLockSymbol(xkb_keysym_t keysym)
{
    return keysym == XKB_KEY_Caps_Lock || keysym == XKB_KEY_Shift_Lock || keysym == XKB_KEY_Num_Lock
           || keysym == XKB_KEY_Scroll_Lock || keysym == XKB_KEY_ISO_Level3_Lock || keysym == XKB_KEY_ISO_Level5_Lock;
}

bool isModifierSymbol(xkb_keysym_t keysym)
{
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R) || keysym == XKB_KEY_ISO_Level3_Shift
           || keysym == XKB_KEY_ISO_Level5_Shift || keysym == XKB_KEY_Mode_switch;
}

} // namespace

X11KeyTyper::X11KeyTyper(TypingPace pace)
    : pace_(pace)
    , display_(std::make_unique<DisplayConnection>())
{
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(display_->get(), &xcb_test_id);
    if (!xtest || !xtest->present)
        throw X11ExtensionMissing("the X server has no XTest extension");
    layout_ = std::make_unique<KeyboardLayout>(*display_);
}

X11KeyTyper::~X11KeyTyper() = default;

TypingResult X11KeyTyper::type(std::span<const TypingStep> steps, const std::function<bool()>& targetStillThere)
{
    if (!targetStillThere)
        throw std::invalid_argument("typing needs a check of its target");
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].kind == TypingStep::Kind::Text)
            if (const std::optional<UntypableReason> why = whyUntypable(steps[i].utf8))
                throw UntypableText(i, *why);

    std::optional<CapsLockOff> capsLockOff;
    freeKey_.reset();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!targetStillThere()) {
            if (capsLockOff)
                capsLockOff->restore();
            return {TypingResult::Outcome::TargetLost, i};
        }
        if (!capsLockOff) {
            // The map may have changed since the last typing (another
            // layout chosen), and the keys the user held to call for this
            // typing may still be down.
            layout_->reload();
            releaseHeldModifiers();
            capsLockOff.emplace(*display_, layout_->locks());
        }
        typeStep(steps[i]);
    }
    if (capsLockOff)
        capsLockOff->restore();
    return {TypingResult::Outcome::Typed, steps.size()};
}

// A modifier still down (the Ctrl and Alt of the key that called for the
// typing, most often) would make each character a shortcut: each is sent
// up. The locks are left alone: pressed or released, their key toggles.
void X11KeyTyper::releaseHeldModifiers()
{
    xcb_connection_t* connection = display_->get();
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> down(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> modifiers(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    if (!down || !modifiers) {
        display_->throwIfLost();
        throw X11Error("the keys down could not be read from the X server");
    }
    const xcb_keycode_t* modifierKeys = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int modifierKeyCount = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
    const KeyboardLocks locks = layout_->locks();
    for (unsigned key = 8; key < 256; ++key) {
        if (!(down->keys[key / 8] & (1U << (key % 8))))
            continue;
        const xkb_keysym_t keysym = layout_->firstSymbol(key, locks.group);
        const bool modifier
            = std::find(modifierKeys, modifierKeys + modifierKeyCount, key) != modifierKeys + modifierKeyCount
              || isModifierSymbol(keysym);
        if (modifier && !isLockSymbol(keysym))
            fakeKey(*display_, XCB_KEY_RELEASE, key);
    }
}

void X11KeyTyper::typeStep(const TypingStep& step)
{
    switch (step.kind) {
    case TypingStep::Kind::Text:
        for (std::size_t at = 0; at < step.utf8.size();)
            typeCharacter(nextCharacter(step.utf8, at));
        break;
    case TypingStep::Kind::Tab:
    case TypingStep::Kind::Enter: {
        const xkb_keysym_t keysym = step.kind == TypingStep::Kind::Tab ? XKB_KEY_Tab : XKB_KEY_Return;
        const std::optional<Stroke> stroke = layout_->strokeForKeysym(keysym, layout_->locks());
        if (!stroke)
            throw X11Error(step.kind == TypingStep::Kind::Tab ? "the keyboard map has no Tab key"
                                                              : "the keyboard map has no Enter key");
        strike(*stroke);
        break;
    }
    }
}

void X11KeyTyper::typeCharacter(char32_t c)
{
    // Asked each time: the user may switch the layout in use meanwhile.
    if (const std::optional<Stroke> stroke = layout_->strokeFor(c, layout_->locks()))
        strike(*stroke);
    else
        typeOnBorrowedKey(c);
}

void X11KeyTyper::typeOnBorrowedKey(char32_t c)
{
    if (!freeKey_)
        freeKey_ = BorrowedKey::findFree(*display_, *layout_);
    BorrowedKey borrowed(*display_, *freeKey_);
    borrowed.lend(xkb_utf32_to_keysym(c));
    layout_->reload();
    const std::optional<Stroke> stroke = layout_->strokeFor(c, layout_->locks());
    if (!stroke || stroke->key != *freeKey_)
        throw X11Error("a key lent a character did not give it");
    strike(*stroke);
    // A program reads the new map only when it sees the change, and reads
    // the map as it stands at that moment, often only once it gets to the
    // key itself. Given back at once, the key would then be read with the
    // map given back, where it has no symbol, and the character would be
    // lost: the key keeps its symbol long enough for a busy program to
    // take the change in first.
    std::this_thread::sleep_for(pace_.borrowedKeyHeld);
    borrowed.giveBack();
    layout_->reload();
}

void X11KeyTyper::strike(const Stroke& stroke)
{
    KeysDown keys(*display_);
    for (const xkb_keycode_t modifier : stroke.held)
        keys.press(modifier);
    keys.press(stroke.key);
    keys.releaseAll();
    std::this_thread::sleep_for(pace_.betweenKeys);
}

} // namespace karvel::platform
