#pragma once

#include <QString>

#include "site_register/register_error.h"

namespace karvel::main_window {

// The French message for a write to the register that did not happen.
QString unsavedChangesMessage(const RegisterError& error);

} // namespace karvel::main_window
