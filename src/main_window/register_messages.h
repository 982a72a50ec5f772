// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <system_error>

#include "platform/file_io.h"
#include "site_register/register_error.h"

namespace karvel::main_window {

// The French message for a write to the register that did not happen.
QString unsavedChangesMessage(const RegisterError& error);

// Why a file could not be read or written, in French, from the system's
// error ("le disque est plein").
QString fileFaultMessage(std::error_code code);

// What stands under a name where a plain file was expected, in French
// ("un lien symbolique").
QString fileKindName(platform::FileKind kind);

// The French message for values typed after Modify in an empty register:
// there is no record to hold them.
QString noRecordToModifyMessage();

} // namespace karvel::main_window
