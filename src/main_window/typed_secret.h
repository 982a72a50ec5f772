// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "site_register/secure_bytes.h"

class QLineEdit;

namespace karvel::main_window {

// Copies the field's text into guarded memory, then overwrites the text in
// place and empties the field. Qt may still have made copies of its own
// while the user typed; this removes the ones it keeps.
SecureBytes takeTypedSecret(QLineEdit* field);

} // namespace karvel::main_window
