// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on records: a new register, the list, and one record added,
// changed or removed, each one save under the register's lock.
#include <cstdio>
#include <iostream>
#include <string>

#include "commands.h"
#include "field_assignments.h"
#include "generated_sites.h"
#include "password_input.h"
#include "register_access.h"
#include "tool_error.h"

namespace karvel::register_tool {

namespace {

// A count from the command line, digits only, as a std::size_t.
std::size_t countArgument(const std::string& text)
{
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        // Both invalid_argument ("abc", "") and out_of_range (more than 64 bits) derive from
        // logic_error and end with used at 0.
        value = std::stoull(text, &used);
    } catch (const std::logic_error&) {
        used = 0;
    }
    // used == 0 is tested first, so front() is never read on an empty string; "12x" stops with
    // used 2 of 3; "-1" parses and wraps to the largest value, hence the explicit '-' test.
    if (used == 0 || used != text.size() || text.front() == '-')
        throw ToolError("'" + text + "' is not a whole number");
    return static_cast<std::size_t>(value);
}

} // namespace

int createRegister(Arguments arguments)
{
    // OPSLIMIT and MEMLIMIT come both or not at all.
    if (arguments.size() != 2 && arguments.size() != 4)
        throw ToolError("create takes FILE N [OPSLIMIT MEMLIMIT]");
    const std::size_t count = countArgument(arguments[1]);
    const KdfParams kdf = arguments.size() == 4
                              ? KdfParams::fresh(countArgument(arguments[2]), countArgument(arguments[3]))
                              : KdfParams::fresh();
    SiteRegister reg = SiteRegister::create(arguments[0], readPassword(), kdf);
    // generatedSites seeds with variant 1 here, so the same N always gives the same records.
    reg.addMany(generatedSites(count));
    return 0;
}

int listRecords(Arguments arguments)
{
    // --ids is recognised only as the first argument.
    const bool withIds = !arguments.empty() && arguments[0] == "--ids";
    if (arguments.size() != (withIds ? 2U : 1U))
        throw ToolError("list takes [--ids] FILE");
    const SiteRegister reg = openRegister(arguments.back());
    // Everything is gathered into one string and written with a single fwrite.
    std::string out;
    if (withIds) {
        reg.table().visitHistories(
            [&out](RecordBookmark, const SiteRecord& record, const std::optional<RecordHistory>& history) {
                out += history ? hexOf(history->id) : "-"; // written by a build that kept no identities
                out += '\t';
                out += record.site;
                out += '\n';
            });
    } else {
        reg.table().visitSites([&out](std::string_view site) {
            out += site;
            out += '\n';
        });
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int addRecord(Arguments arguments)
{
    if (arguments.empty())
        throw ToolError("add takes FILE [field=value...]");
    // Parsed before the register is opened, so a bad field throws before the master password is
    // read or a key derived.
    const FieldAssignments fields(arguments.subspan(1));
    SiteRegister reg = openRegister(arguments[0]);
    // Alone, it adds a generated record, as scripts that time it expect.
    const SiteRecord record
        = fields.empty() ? generatedSites(1, static_cast<unsigned>(reg.table().count()))[0] : fields.appliedTo({});
    const RecordBookmark added = reg.add(record);
    sayOwnStateTakenBack(reg);
    std::cout << hexOf(*reg.table().identityOf(added)) << '\n';
    return 0;
}

int editRecord(Arguments arguments)
{
    if (arguments.size() < 3)
        throw ToolError("edit takes FILE ID field=value...");
    // Checked before opening, so a malformed identity costs no key derivation.
    checkIdentityText(arguments[1]);
    const FieldAssignments fields(arguments.subspan(2));
    SiteRegister reg = openRegister(arguments[0]);
    const RecordBookmark bookmark = recordNamed(reg.table(), arguments[1], arguments[0]);
    // The stored record is read, only the named fields are replaced, and the result is written in
    // one change; a Passe=- line is read here, after the master password.
    reg.change(bookmark, fields.appliedTo(reg.table().read(bookmark)));
    sayOwnStateTakenBack(reg);
    return 0;
}

int removeRecord(Arguments arguments)
{
    if (arguments.size() != 2)
        throw ToolError("remove takes FILE ID");
    checkIdentityText(arguments[1]);
    SiteRegister reg = openRegister(arguments[0]);
    reg.remove(recordNamed(reg.table(), arguments[1], arguments[0]));
    sayOwnStateTakenBack(reg);
    return 0;
}

} // namespace karvel::register_tool
