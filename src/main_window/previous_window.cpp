// SPDX-License-Identifier: GPL-3.0-or-later
#include "previous_window.h"

#include <QGuiApplication>
#include <QTimer>

#include "platform/x11/display_connection.h"

namespace karvel::main_window {

// look() runs once here, so last() can answer before the first tick. follow() then starts the
// timer only if the application is not active.
PreviousWindow::PreviousWindow(platform::ActiveWindow& windows, std::chrono::milliseconds every, QObject* parent)
    : QObject(parent)
    , windows_(windows)
    , timer_(new QTimer(this))
{
    timer_->setInterval(every);
    connect(timer_, &QTimer::timeout, this, &PreviousWindow::look);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &PreviousWindow::follow);
    look();
    follow(QGuiApplication::applicationState());
}

void PreviousWindow::follow(Qt::ApplicationState state)
{
    // Once the X server is lost, the timer stays stopped: no later state change starts it again.
    if (state == Qt::ApplicationActive || lost_) {
        timer_->stop();
        return;
    }
    // Looking right away catches the window just switched to, without waiting one interval.
    look();
    timer_->start();
}

void PreviousWindow::look()
{
    try {
        std::optional<platform::WindowFacts> now = windows_.current();
        // This process's windows and an empty answer both leave last_ as it was, so it keeps the
        // last outside window.
        if (now && !platform::ownedByThisProcess(*now))
            last_ = std::move(now);
    } catch (const platform::X11Error&) {
        // Said when the user asks for a typing, which needs it.
        lost_ = std::current_exception();
        // lost_ is never cleared, so every later last() rethrows this same exception.
        timer_->stop();
    }
}

std::optional<platform::WindowFacts> PreviousWindow::last() const
{
    if (lost_)
        std::rethrow_exception(lost_);
    return last_;
}

} // namespace karvel::main_window
