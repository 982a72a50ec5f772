// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace karvel::platform {

// Asks the window manager to leave the window out of the taskbar (and the
// pager). Qt has no such flag: a tool window is typed as a utility window,
// which many panels still list. Creates the native window if need be; a
// no-op where the windowing system is not X11.
void keepOutOfTaskbar(QWidget& window);

} // namespace karvel::platform
