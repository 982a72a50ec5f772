// SPDX-License-Identifier: GPL-3.0-or-later
// The list panel is the strip of the window right of its narrow width:
// opening and closing it is a matter of the window's outer width alone.
#include <QToolButton>

#include "main_window.h"
#include "main_window_layout.h"
#include "register_lock.h"

namespace karvel::main_window {

// Liste
void MainWindow::onList()
{
    setWidthTwips(WideOuterWidthTwips);
    ui_.listButton->setEnabled(false);
}

// The button beside "Fermer la liste"
void MainWindow::onCloseList()
{
    setWidthTwips(NarrowOuterWidthTwips);
    lock_->setEnabledUnlessLocked(ui_.listButton, true);
}

} // namespace karvel::main_window
