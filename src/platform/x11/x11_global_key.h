// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include "platform/x11/global_key.h"

class QSocketNotifier;

namespace karvel::platform {

class DisplayConnection;
class KeyboardLayout;

// The combination grabbed on the root window (XGrabKey), with and without
// Caps Lock and Num Lock, on a connection of its own that a socket notifier
// watches: the window's thread never waits for it. Needs a Qt event loop.
class X11GlobalKey : public GlobalKey {
public:
    // Throws X11Unreachable, or X11ExtensionMissing without XKB.
    X11GlobalKey();
    // Releases the grab.
    ~X11GlobalKey() override;

    // Throws X11Error for any refusal but another program's grab.
    GrabResult grab(const KeyCombination& combination, std::function<void()> pressed) override;
    void release() override;
    // The connection was lost: no press will come any more.
    bool lost() const;

private:
    void ungrab();
    void readEvents();

    std::unique_ptr<DisplayConnection> display_;
    std::unique_ptr<KeyboardLayout> layout_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> pressed_;
    std::uint8_t key_ = 0;
    std::vector<std::uint16_t> grabbedModifiers_;
    bool down_ = false;
};

} // namespace karvel::platform
