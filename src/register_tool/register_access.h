// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include "site_register/site_register.h"

namespace karvel::register_tool {

// The register FILE, opened with the master password read from standard
// input. Throws RegisterFileError or WrongPassword.
SiteRegister openRegister(const std::filesystem::path& file);
// The same, with its master password read already.
SiteRegister openRegister(const std::filesystem::path& file, const SecureBytes& password);

// Says on standard error what this machine's own state brought back into
// `reg` (see SiteRegister::keepOwnState), if anything: a script sees that
// the file it gave lacked what this machine had written.
void sayOwnStateTakenBack(SiteRegister& reg);

// The record of `table` whose identity is written `idText` (32 hex digits,
// as list --ids prints it). Throws ToolError when it names none.
RecordBookmark recordNamed(const SiteTable& table, const std::string& idText, const std::filesystem::path& file);

// Checks that `idText` can be an identity at all, before the register is
// opened. Throws ToolError.
void checkIdentityText(const std::string& idText);

} // namespace karvel::register_tool
