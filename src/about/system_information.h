// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "store_file.h"

namespace karvel::about {

// One entry of the store as text: a text without its ending NUL, a number
// in decimal; another kind of value is read but gives an empty text. None
// when there is no such entry, or when it is longer than 1,024 bytes.
// Throws std::invalid_argument for a value of no bytes at all.
std::optional<std::string> storeText(const StoreEntries& store, const std::string& key, const std::string& name);

// The system-information program, as the store names it: the PATH of
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSINFO" as it is, else
// MSINFO32.EXE in the folder that MSINFO of "...\Shared Tools Location"
// names, when it is a plain file there. None when neither gives one; throws
// as storeText does.
std::optional<std::string> systemInformationProgram(const StoreEntries& store);

} // namespace karvel::about
