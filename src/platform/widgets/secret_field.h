// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace karvel::platform {

// Shows the field to screen readers as a password field whose text is never
// read out, masked or revealed on the screen.
void exposeAsSecret(QWidget* field);

} // namespace karvel::platform
