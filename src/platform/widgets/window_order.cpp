// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_order.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace karvel::platform {

namespace {

// QWidget::setWindowFlags() would destroy and hide the native window; the
// flag is set on the live window instead, which tells the window manager,
// and the widget is told without telling the window system again.
void setStaysOnTop(QWidget& window, bool onTop)
{
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    Qt::WindowFlags flags = handle->flags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    handle->setFlags(flags);
    window.overrideWindowFlags(flags);
}

} // namespace

void SetAlwaysOnTop(QWidget& window)
{
    setStaysOnTop(window, true);
}

void ClearAlwaysOnTop(QWidget& window)
{
    setStaysOnTop(window, false);
}

bool windowsCanStayOnTop()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace karvel::platform
