// SPDX-License-Identifier: GPL-3.0-or-later
#include "modal_box.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace karvel::platform {

void handBackActivation(QWidget* window)
{
    if (!window)
        return;
    // Once the box is gone from the screen too.
    QTimer::singleShot(0, window, [window] {
        if (window->isVisible())
            window->activateWindow();
    });
}

int execOver(QDialog& box)
{
    const QPointer<QWidget> over = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    // Asked for once the box is on the screen: a window manager may hold
    // back the focus from a new window while the one under it is still
    // being activated.
    QTimer::singleShot(0, &box, [&box] { box.activateWindow(); });
    const int result = box.exec();
    box.hide();
    handBackActivation(over);
    return result;
}

} // namespace karvel::platform
