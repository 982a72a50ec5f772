// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/x11/active_window.h"

namespace karvel::platform {

class DisplayConnection;

// The active window as an EWMH window manager keeps it (_NET_ACTIVE_WINDOW),
// on a connection of its own. One thread at a time.
class X11ActiveWindow : public ActiveWindow {
public:
    // Throws X11Unreachable.
    X11ActiveWindow();
    ~X11ActiveWindow() override;

    // Throw X11Error when the connection is lost.
    std::optional<WindowFacts> current() override;
    // Waits on the server's news of the change, never longer than `within`:
    // a window manager that ignores the request costs that time, no more.
    Activation activate(std::uint32_t window, std::chrono::milliseconds within) override;

private:
    std::optional<std::uint32_t> activeId();
    bool exists(std::uint32_t window);

    std::unique_ptr<DisplayConnection> display_;
};

} // namespace karvel::platform
