// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/file_io.h"
#include "platform/process_hardening.h"

using namespace karvel::platform;

namespace {

std::vector<unsigned char> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(AtomicWriteTest, ReplacesTheFileOwnerOnlyAndLeavesNothingBeside)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const auto file = folder / "site.mdb";
    writeFileAtomically(file, bytes("first"));
    std::filesystem::permissions(file, std::filesystem::perms::all); // even a file left too open
    writeFileAtomically(file, bytes("second, longer"));
    EXPECT_EQ(readWholeFile(file), bytes("second, longer"));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(AtomicWriteTest, FailureIsRaisedAndTheFolderStaysAsItWas)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    EXPECT_THROW(writeFileAtomically(folder / "missing" / "site.mdb", bytes("x")), FileIoError);
    std::filesystem::create_directory(folder / "a-folder");
    EXPECT_THROW(writeFileAtomically(folder / "a-folder", bytes("x")), FileIoError);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a-folder"));
}

TEST(ReadWholeFileTest, SaysWhyItCannotRead)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    try {
        readWholeFile(folder / "none");
        FAIL();
    } catch (const FileIoError& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_THROW(readWholeFile(folder), FileIoError);
}

std::filesystem::perms modeOf(const std::filesystem::path& path)
{
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST(PrivateFolderTest, EveryMissingFolderIsOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const mode_t old = ::umask(0);
    createPrivateFolders(root / ".local" / "share" / "karvel1");
    ::umask(old);
    for (const auto& folder : {root / ".local", root / ".local" / "share", root / ".local" / "share" / "karvel1"})
        EXPECT_EQ(modeOf(folder), std::filesystem::perms::owner_all) << folder;
}

TEST(PrivateFolderTest, AFolderThatIsThereKeepsItsMode)
{
    using std::filesystem::perms;
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const perms shared = perms::all | perms::sticky_bit; // as /tmp
    const perms home
        = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    std::filesystem::create_directory(root / "tmp");
    std::filesystem::permissions(root / "tmp", shared);
    std::filesystem::create_directory(root / "home");
    std::filesystem::permissions(root / "home", home);
    createPrivateFolders(root / "tmp");
    createPrivateFolders(root / "home" / "karvel1");
    EXPECT_EQ(modeOf(root / "tmp"), shared);
    EXPECT_EQ(modeOf(root / "home"), home);
    EXPECT_EQ(modeOf(root / "home" / "karvel1"), perms::owner_all);
    // A plain file where a folder should be is refused.
    writeFileAtomically(root / "plain", {});
    EXPECT_THROW(createPrivateFolders(root / "plain" / "karvel1"), FileIoError);
}

TEST(ProcessHardeningTest, NoCoreFileAndNoDumping)
{
    EXPECT_TRUE(disableCoreDumps());
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, 0u);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

} // namespace
