// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>

namespace karvel::register_tool {

// A command's arguments, after its name. Each command returns the exit
// status; a command line it cannot carry out throws ToolError, a register
// that fails throws its RegisterError.
using Arguments = std::span<const std::string>;

// create FILE N [OPSLIMIT MEMLIMIT]: a new register of N generated records.
int createRegister(Arguments arguments);
// list [--ids] FILE: every site, or every identity and site, in order.
int listRecords(Arguments arguments);
// add FILE [field=value...]: one record, saved; its identity printed.
int addRecord(Arguments arguments);
// edit FILE ID field=value...: the fields given, changed in one save.
int editRecord(Arguments arguments);
// remove FILE ID.
int removeRecord(Arguments arguments);
// import [--key-file KEYFILE] [--no-password] FILE REGISTER: every record
// of an export, or of a KeePass database opened with its key, in one save.
int importRecords(Arguments arguments);
// export csv|xml|kdbx REGISTER FILE: the register, in clear, or as a KeePass
// database under the password on the line after the master password.
int exportRecords(Arguments arguments);
// merge REGISTER OTHER...: the others merged into REGISTER, in one save.
int mergeRegisters(Arguments arguments);

} // namespace karvel::register_tool
