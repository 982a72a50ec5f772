// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <functional>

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

namespace {

using Bytes = std::vector<unsigned char>;

// Names under which something other than a plain file stands; `make`
// returns false where this machine cannot make it (a device needs root).
struct OddName {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make;
};

void PrintTo(const OddName& c, std::ostream* out)
{
    *out << c.name;
}

const OddName oddNames[] = {
    {"Folder", [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); }},
    {"Pipe", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
    {"Device", [](const std::filesystem::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
};

class OddNames : public ::testing::TestWithParam<OddName> {};

TEST_P(OddNames, AreNeitherReadNorWrittenThroughAndNothingWaits)
{
    QTemporaryDir dir;
    const std::filesystem::path odd = std::filesystem::path(dir.path().toStdString()) / "site.pat";
    if (!GetParam().make(odd))
        GTEST_SKIP() << "cannot make a " << GetParam().name << " here";
    const auto kind = std::filesystem::symlink_status(odd).type();
    EXPECT_THROW(readWholeFile(odd), NotAPlainFile) << "refused at once, even a pipe nobody writes to";
    EXPECT_THROW(writeFileAtomically(odd, Bytes{'z'}), NotAPlainFile);
    EXPECT_EQ(std::filesystem::symlink_status(odd).type(), kind) << "left as it was";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1)
        << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(FileIo, OddNames, ::testing::ValuesIn(oddNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicWriteTest, ALinkIsReplacedNeverWrittenThroughAndNeverRead)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    writeFileAtomically(root / "victim.txt", Bytes{'m', 'i', 'n', 'e'});
    std::filesystem::create_symlink(root / "victim.txt", root / "site.pat");
    EXPECT_THROW(readWholeFile(root / "site.pat"), NotAPlainFile);

    writeFileAtomically(root / "site.pat", Bytes{'z', 'i', 'p'});
    EXPECT_EQ(readWholeFile(root / "victim.txt"), (Bytes{'m', 'i', 'n', 'e'})) << "the link's target untouched";
    EXPECT_FALSE(std::filesystem::is_symlink(root / "site.pat"));
    EXPECT_EQ(readWholeFile(root / "site.pat"), (Bytes{'z', 'i', 'p'}));
    EXPECT_EQ(modeOf(root / "site.pat"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A small file system of its own (root only, as CI runs), filled up.
class FullDisk {
public:
    FullDisk()
    {
        folder_ = std::filesystem::path(dir_.path().toStdString());
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullDisk()
    {
        if (mounted_)
            ::umount(folder_.c_str());
    }
    bool mounted() const { return mounted_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    QTemporaryDir dir_;
    std::filesystem::path folder_;
    bool mounted_ = false;
};

TEST(AtomicWriteTest, AFullDiskIsSaidAsSuchAndLeavesThePreviousFile)
{
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    const auto file = disk.folder() / "site.mdb";
    writeFileAtomically(file, Bytes(1000, 'a'));
    try {
        writeFileAtomically(file, Bytes(200 * 1024, 'b'));
        FAIL() << "the write went through";
    } catch (const FileIoError& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device);
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
    }
    EXPECT_EQ(readWholeFile(file), Bytes(1000, 'a'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.folder()), {}), 1) << "no temporary left";
}

TEST(LeftoverTest, OnlyOldTemporariesOfTheRegisterGo)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
    for (const char* name : {"site.mdb", "site.mdb.Ab3xYz", "site.mdb.fresh1", "site.mdb.restitution",
                             "other.mdb.Ab3xYz", "site.mdb.toolong1"})
        writeFileAtomically(root / name, Bytes{'x'});
    for (const char* name :
         {"site.mdb", "site.mdb.Ab3xYz", "site.mdb.restitution", "other.mdb.Ab3xYz", "site.mdb.toolong1"})
        std::filesystem::last_write_time(root / name, old);
    EXPECT_EQ(removeLeftoverTemporaries(root / "site.mdb", std::chrono::minutes(1)), 1u);
    EXPECT_FALSE(std::filesystem::exists(root / "site.mdb.Ab3xYz"));
    for (const char* name :
         {"site.mdb", "site.mdb.fresh1", "site.mdb.restitution", "other.mdb.Ab3xYz", "site.mdb.toolong1"})
        EXPECT_TRUE(std::filesystem::exists(root / name)) << name;
}

} // namespace
