// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace karvel::platform {

// Keeps the window above every window that is not itself kept on top, also
// when another window is activated. Its place, size, activation and native
// window stay as they are. A failure changes nothing and says nothing.
void SetAlwaysOnTop(QWidget& window);

// Returns the window to the ordinary order of windows.
void ClearAlwaysOnTop(QWidget& window);

// Whether the desktop lets a window stay above the others: a window that
// Qt shows through Wayland itself cannot ask for it.
bool windowsCanStayOnTop();

} // namespace karvel::platform
