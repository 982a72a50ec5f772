// SPDX-License-Identifier: GPL-3.0-or-later
// Other replicas of a register merged into it: every file opened first, so a
// file that cannot be opened (damaged, foreign, wrong password) stops the
// merge before anything is written, then all of them in one save.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "password_input.h"
#include "register_access.h"
#include "site_register/register_error.h"
#include "tool_error.h"

namespace karvel::register_tool {

namespace {

// A replica under the master password in use takes no line of standard input;
// one under another password takes the next.
SiteRegister openOther(const SiteRegister& ours, const std::string& file)
{
    LockedRegister other = LockedRegister::read(file, LockedRegister::Origin::Outside);
    try {
        return ours.openWithKeyInUse(other);
    } catch (const WrongPassword&) {
        const SecureBytes password = readRequiredPassword(file);
        try {
            return std::move(other).unlock(password);
        } catch (const WrongPassword&) {
            throw ToolError(file + ": wrong password; nothing merged");
        }
    }
}

} // namespace

int mergeRegisters(Arguments arguments)
{
    if (arguments.size() < 2)
        throw ToolError("merge takes REGISTER OTHER...");
    SiteRegister ours = openRegister(arguments[0]);
    std::vector<SiteRegister> others;
    others.reserve(arguments.size() - 1);
    for (const std::string& file : arguments.subspan(1)) {
        try {
            others.push_back(openOther(ours, file));
        } catch (const RegisterFileError& error) {
            throw ToolError(file + ": " + error.what() + "; nothing merged");
        }
    }
    std::vector<const SiteTable*> tables;
    tables.reserve(others.size());
    for (const SiteRegister& other : others)
        tables.push_back(&other.table());
    const std::vector<MergeSummary> summaries = ours.mergeAll(tables);
    sayOwnStateTakenBack(ours);
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const MergeSummary& done = summaries[i];
        std::cout << arguments[i + 1] << ": " << done.added << " added, " << done.changed << " changed, "
                  << done.deleted << " deleted, " << done.conflicts << " kept as conflicts\n";
    }
    return 0;
}

} // namespace karvel::register_tool
