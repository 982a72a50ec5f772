// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_access.h"

#include <iostream>
#include <memory>

#include "password_input.h"
#include "platform/data_folder.h"
#include "platform/file_lock.h"
#include "tool_error.h"

namespace karvel::register_tool {

namespace {

// A script sees why the tool does not end at once.
class SaidLockWait : public platform::LockWait {
public:
    // Prints the notice, then leaves the waiting itself to the platform's timed wait; std::endl
    // flushes, so a script sees why the tool pauses before it blocks.
    End wait(const std::filesystem::path& lockFile, TakenWithin takenWithin) override
    {
        std::cerr << "karvel-register-tool: " << lockFile.string() << " is held by another instance; waiting at most "
                  << platform::LockWaitLimit.count() << " s" << std::endl;
        return platform::timedLockWait().wait(lockFile, std::move(takenWithin));
    }
};

} // namespace

SiteRegister openRegister(const std::filesystem::path& file)
{
    // Takes one line of standard input; any further password line must be read after this call.
    return openRegister(file, readPassword());
}

SiteRegister openRegister(const std::filesystem::path& file, const SecureBytes& password)
{
    // The lock wait and this machine's own state are attached once unlocked, before the caller
    // writes anything.
    SiteRegister opened = LockedRegister::read(file).unlock(password);
    opened.useLockWait(std::make_shared<SaidLockWait>());
    // The own-state file is derived from the user's data folder and the register's path.
    opened.keepOwnState(OwnState(OwnState::fileFor(platform::userDataFolder(), file)));
    return opened;
}

void sayOwnStateTakenBack(SiteRegister& reg)
{
    const MergeSummary brought = reg.takeOwnStateReport();
    // Nothing is printed when no state was brought back.
    if (brought.anything)
        std::cerr << "karvel-register-tool: " << reg.path().string()
                  << " lacked what this machine last wrote, merged back: " << brought.added << " added, "
                  << brought.changed << " changed, " << brought.deleted << " deleted, " << brought.conflicts
                  << " kept as conflicts\n";
}

void checkIdentityText(const std::string& idText)
{
    if (!recordIdFromHex(idText))
        throw ToolError("'" + idText + "' is not a record identity (32 hexadecimal digits, as list --ids prints)");
}

RecordBookmark recordNamed(const SiteTable& table, const std::string& idText, const std::filesystem::path& file)
{
    // Checked again here, so a caller that skipped checkIdentityText still gets ToolError and the
    // optional below is never empty.
    checkIdentityText(idText);
    const std::optional<RecordBookmark> bookmark = table.bookmarkOf(*recordIdFromHex(idText));
    if (!bookmark)
        throw ToolError(file.string() + " holds no record " + idText);
    return *bookmark;
}

} // namespace karvel::register_tool
