// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "site_register/register_error.h"

namespace karvel::main_window {

// The French message for a write to the register that did not happen.
QString unsavedChangesMessage(const RegisterError& error);

// The French message for values typed after Modify in an empty register:
// there is no record to hold them.
QString noRecordToModifyMessage();

} // namespace karvel::main_window
