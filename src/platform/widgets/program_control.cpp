// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_control.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace karvel::platform {

void QtProgramControl::end()
{
    // exit() leaves the event loop without sending a close event to any
    // window; the windows go when the program returns from its loop.
    QCoreApplication::exit(0);
}

} // namespace karvel::platform

namespace karvel::platform {

void QtProgramControl::windowClosed()
{
    // Looked at once the closing window is gone from the screen.
    QTimer::singleShot(0, [] {
        for (const QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->isWindow() && widget->windowType() != Qt::ToolTip
                && widget->windowType() != Qt::Popup)
                return;
        QCoreApplication::exit(0);
    });
}

} // namespace karvel::platform
