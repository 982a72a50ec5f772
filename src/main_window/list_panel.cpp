// SPDX-License-Identifier: GPL-3.0-or-later
// The list panel is the strip of the window right of its narrow width:
// opening and closing it is a matter of the window's outer width alone.
#include <QToolButton>

#include "form1.h"
#include "form1_layout.h"

namespace karvel::main_window {

// Liste
void Form1::Command9_Click()
{
    setWidthTwips(WideOuterWidthTwips);
    ui_.Command9->setEnabled(false);
}

// The button beside "Fermer la liste"
void Form1::Command10_Click()
{
    setWidthTwips(NarrowOuterWidthTwips);
    setEnabledUnlessLocked(ui_.Command9, true);
}

} // namespace karvel::main_window
