// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace karvel::platform {

// A top-level window of the desktop, as its program described it.
struct WindowFacts {
    std::uint32_t id = 0;
    // UTF-8; empty when the window has none the program could be read for.
    std::string title;
    // The process that says it owns the window, and the machine it says it
    // runs on: a program on another machine can show windows here too.
    std::optional<std::int64_t> pid;
    std::string machine;
};

// Whether the window belongs to this very process: its own windows are
// never a target.
bool ownedByThisProcess(const WindowFacts& window);

enum class Activation {
    Active,
    // The window manager did not make it active within the time given.
    TimedOut,
    NoSuchWindow,
    // No window manager that keeps an active window runs.
    NotSupported,
};

// The window that has the user's attention, as the window manager keeps it.
class ActiveWindow {
public:
    virtual ~ActiveWindow() = default;
    // None when no window is active (or no window manager says).
    virtual std::optional<WindowFacts> current() = 0;
    // Asks the window manager to make the window active, and waits at most
    // `within` until it is.
    virtual Activation activate(std::uint32_t window, std::chrono::milliseconds within) = 0;
};

} // namespace karvel::platform
