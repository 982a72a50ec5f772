// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>

#include "main_window.h"
#include "platform/widgets/window_order.h"

namespace karvel::main_window {

// Toujours apparent: the check box has its new value when the click arrives.
void MainWindow::onAlwaysOnTop()
{
    if (ui_.alwaysOnTopBox->isChecked())
        platform::SetAlwaysOnTop(*this);
    else
        platform::ClearAlwaysOnTop(*this);
    // Said once, rather than doing nothing silently.
    if (ui_.alwaysOnTopBox->isChecked() && !services_.windowsCanStayOnTop && !toldNoStayOnTop_) {
        toldNoStayOnTop_ = true;
        services_.messages.show(tr("Ce bureau ne permet pas à une fenêtre de rester au-dessus des autres : "
                                   "« Toujours apparent » n'y a pas d'effet."),
                                platform::MsgBox::Information, QString());
    }
}

} // namespace karvel::main_window
