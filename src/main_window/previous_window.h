// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <exception>
#include <optional>

#include <QObject>

#include "platform/x11/active_window.h"

class QTimer;

namespace karvel::main_window {

// The window the user was in just before KARVEL: the last active window
// that is not one of this process's own, read on a timer while KARVEL is
// not the active application (and once as the window is made), and not at
// all while it is.
class PreviousWindow : public QObject {
    Q_OBJECT
public:
    PreviousWindow(platform::ActiveWindow& windows, std::chrono::milliseconds every, QObject* parent);

    // None before the user was in any other window. Throws the X11Error
    // that stopped the following, once the X server was lost.
    std::optional<platform::WindowFacts> last() const;

private:
    void look();
    void follow(Qt::ApplicationState state);

    platform::ActiveWindow& windows_;
    QTimer* timer_;
    std::optional<platform::WindowFacts> last_;
    std::exception_ptr lost_;
};

} // namespace karvel::main_window
