// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_global_key.h"

#include <algorithm>
#include <cstdlib>

#include <QSocketNotifier>
#include <QTimer>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/x11/display_connection.h"
#include "platform/x11/keyboard_layout.h"
#include "platform/x11/xcb_xkb.h"

namespace karvel::platform {

namespace {

constexpr std::uint8_t badAccess = 10;

} // namespace

X11GlobalKey::X11GlobalKey()
    : display_(std::make_unique<DisplayConnection>())
    , layout_(std::make_unique<KeyboardLayout>(*display_))
{
    // Held down, the key repeats as presses alone, and its one release
    // comes when it is let go: one press of the combination is one call.
    xcb_connection_t* connection = display_->get();
    std::free(xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    display_->throwIfLost();
    notifier_ = std::make_unique<QSocketNotifier>(display_->descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

X11GlobalKey::~X11GlobalKey()
{
    ungrab();
}

bool X11GlobalKey::lost() const
{
    return xcb_connection_has_error(display_->get()) != 0;
}

GrabResult X11GlobalKey::grab(const KeyCombination& combination, std::function<void()> pressed)
{
    ungrab();
    layout_->reload();
    const xkb_layout_index_t group = layout_->locks().group;
    const std::optional<xkb_keycode_t> key = layout_->keyFor(combination.keysym, group);
    if (!key || *key > 255)
        return GrabResult::NoSuchKey;
    std::uint16_t modifiers = 0;
    if (combination.modifiers & KeyCombination::Control)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (combination.modifiers & KeyCombination::Shift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    // Alt and Super are whichever modifiers their keys set in this map.
    for (const auto& [wanted, keysym] :
         {std::pair{KeyCombination::Alt, XKB_KEY_Alt_L}, std::pair{KeyCombination::Super, XKB_KEY_Super_L}}) {
        if (!(combination.modifiers & wanted))
            continue;
        const xkb_mod_mask_t mask = layout_->modifiersOf(keysym, group);
        if (mask == 0)
            return GrabResult::NoSuchKey;
        modifiers |= static_cast<std::uint16_t>(mask);
    }
    // The locks change the modifiers a press comes with: the combination
    // must come whether Caps Lock and Num Lock are on or not.
    const auto numLock = static_cast<std::uint16_t>(layout_->modifiersOf(XKB_KEY_Num_Lock, group));
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock != 0 && numLock != XCB_MOD_MASK_LOCK) {
        variants.push_back(numLock);
        variants.push_back(numLock | XCB_MOD_MASK_LOCK);
    }

    key_ = static_cast<std::uint8_t>(*key);
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(variants.size());
    for (const std::uint16_t variant : variants)
        cookies.push_back(xcb_grab_key_checked(display_->get(), 0, display_->root(), modifiers | variant, key_,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::uint8_t refused = 0;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const std::uint8_t error = display_->errorOf(cookies[i]);
        if (error == 0)
            grabbedModifiers_.push_back(modifiers | variants[i]);
        else if (refused == 0 || refused == badAccess)
            refused = error;
    }
    if (refused != 0) {
        ungrab();
        if (refused == badAccess)
            return GrabResult::Taken;
        throw X11RequestRefused("a global key's grab", refused);
    }
    pressed_ = std::move(pressed);
    down_ = false;
    // Events the grab's answers brought along are already read, and would
    // not wake the notifier.
    QTimer::singleShot(0, notifier_.get(), [this] { readEvents(); });
    return GrabResult::Grabbed;
}

void X11GlobalKey::release()
{
    ungrab();
}

void X11GlobalKey::ungrab()
{
    for (const std::uint16_t modifiers : grabbedModifiers_)
        xcb_ungrab_key(display_->get(), key_, display_->root(), modifiers);
    xcb_flush(display_->get());
    grabbedModifiers_.clear();
    pressed_ = nullptr;
    down_ = false;
}

void X11GlobalKey::readEvents()
{
    int presses = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(display_->get())) {
        const std::uint8_t type = event->response_type & 0x7fU;
        if (type == XCB_KEY_PRESS && reinterpret_cast<xcb_key_press_event_t*>(event)->detail == key_) {
            down_ = true;
        } else if (type == XCB_KEY_RELEASE && reinterpret_cast<xcb_key_release_event_t*>(event)->detail == key_
                   && down_) {
            down_ = false;
            ++presses;
        }
        std::free(event);
    }
    // A lost connection reads as ready for ever: it is watched no more.
    if (lost())
        notifier_->setEnabled(false);
    if (grabbedModifiers_.empty() || !pressed_)
        return;
    // The call may release the grab, or destroy this object: it works on
    // its own copy.
    const std::function<void()> pressed = pressed_;
    for (int i = 0; i < presses; ++i)
        pressed();
}

} // namespace karvel::platform
