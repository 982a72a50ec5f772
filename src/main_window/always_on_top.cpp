// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>

#include "form1.h"
#include "platform/window_order.h"

namespace karvel::main_window {

// Toujours apparent: the check box has its new value when the click arrives.
void Form1::Check1_Click()
{
    if (ui_.Check1->isChecked())
        platform::SetAlwaysOnTop(*this);
    else
        platform::ClearAlwaysOnTop(*this);
}

} // namespace karvel::main_window
