// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialog;
class QWidget;

namespace karvel::platform {

// Gives the window manager's activation, and with it the keyboard, back to
// `window` (when it is shown). A box that closes leaves it on the box gone
// under some window managers (openbox), and no key reaches the window until
// it is clicked.
void handBackActivation(QWidget* window);

// Runs the modal box to its end, active from its start, then hands the
// activation back to the window it stood over. Returns what exec() returns.
int execOver(QDialog& box);

} // namespace karvel::platform
