// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>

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

// Each rewrite must leave the file holding only the new bytes and set to owner read and write.
// This holds even when the old file was opened to everyone, so the old mode is not carried over.
// The folder must also end with exactly one entry, which shows no temporary stays beside the file.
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

// Two failing targets are tried: a path whose parent folder does not exist, and a path that names
// a folder. Both must raise FileIoError, and the folder must survive as a folder.
TEST(AtomicWriteTest, FailureIsRaisedAndTheFolderStaysAsItWas)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    EXPECT_THROW(writeFileAtomically(folder / "missing" / "site.mdb", bytes("x")), FileIoError);
    std::filesystem::create_directory(folder / "a-folder");
    EXPECT_THROW(writeFileAtomically(folder / "a-folder", bytes("x")), FileIoError);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a-folder"));
}

// A missing file must raise FileIoError carrying no_such_file_or_directory in its code. Reading a
// folder must also throw.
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

// The perms::mask bits include the set-id and sticky bits, which perms::all leaves out. That is
// what lets the /tmp-like mode with its sticky bit be compared in full.
std::filesystem::perms modeOf(const std::filesystem::path& path)
{
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST(PrivateFolderTest, EveryMissingFolderIsOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    // With the umask at zero, nothing filters the modes the folders are made with. So owner-only
    // folders show that createPrivateFolders asks for that mode itself. The old umask is put back
    // at once because it is process-wide.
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
    // The shared mode is everyone's read, write and search plus the sticky bit. The home mode is
    // owner all, with read and search for group and others.
    const perms shared = perms::all | perms::sticky_bit; // as /tmp
    const perms home
        = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    std::filesystem::create_directory(root / "tmp");
    std::filesystem::permissions(root / "tmp", shared);
    std::filesystem::create_directory(root / "home");
    std::filesystem::permissions(root / "home", home);
    // An existing folder is passed as the target itself and must keep its mode. In the second call
    // only the missing last part is new, so only that part must come out owner-only.
    createPrivateFolders(root / "tmp");
    createPrivateFolders(root / "home" / "karvel1");
    EXPECT_EQ(modeOf(root / "tmp"), shared);
    EXPECT_EQ(modeOf(root / "home"), home);
    EXPECT_EQ(modeOf(root / "home" / "karvel1"), perms::owner_all);
    // A plain file where a folder should be is refused.
    writeFileAtomically(root / "plain", {});
    EXPECT_THROW(createPrivateFolders(root / "plain" / "karvel1"), FileIoError);
}

// disableCoreDumps must report success and leave a core size limit of zero and the process marked
// not dumpable. These settings stay in force for the rest of this test process.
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
    // Used in messages and, through the name generator below, as the test's name suffix.
    const char* name;
    // Creates the odd entry at the given path. A false return turns the case into a skip.
    std::function<bool(const std::filesystem::path&)> make;
};

// Google Test calls this to print a parameter, so failures show the case's name rather than its
// raw bytes.
void PrintTo(const OddName& c, std::ostream* out)
{
    *out << c.name;
}

// Making a character device with mknod needs privilege, so for ordinary users the Device case
// skips.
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
    // symlink_status reads the type of the name itself, so the check after the failed calls sees
    // whether the entry was replaced or changed kind.
    const auto kind = std::filesystem::symlink_status(odd).type();
    // A pipe with no writer would block an ordinary open for reading. The expectation is an
    // immediate NotAPlainFile, with no such wait.
    EXPECT_THROW(readWholeFile(odd), NotAPlainFile) << "refused at once, even a pipe nobody writes to";
    EXPECT_THROW(writeFileAtomically(odd, Bytes{'z'}), NotAPlainFile);
    EXPECT_EQ(std::filesystem::symlink_status(odd).type(), kind) << "left as it was";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1)
        << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(FileIo, OddNames, ::testing::ValuesIn(oddNames),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading through the link is refused. Writing replaces the link by a plain owner-only file, and
// the file it pointed to keeps its bytes.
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
    // Mounts a 64 KiB tmpfs over the temporary folder. Without root the mount fails, mounted_
    // stays false, and the test skips.
    FullDisk()
    {
        folder_ = std::filesystem::path(dir_.path().toStdString());
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    // The destructor body runs before dir_ is destroyed. So the file system is unmounted before
    // QTemporaryDir removes its folder.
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
    // The 1000-byte first version fits. The 200 KiB second one, 204800 bytes, cannot fit in 65536.
    writeFileAtomically(file, Bytes(1000, 'a'));
    try {
        writeFileAtomically(file, Bytes(std::size_t{200} * 1024, 'b'));
        FAIL() << "the write went through";
    } catch (const FileIoError& error) {
        // Both the error code and the message text must name the lack of space.
        EXPECT_EQ(error.code(), std::errc::no_space_on_device);
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
    }
    EXPECT_EQ(readWholeFile(file), Bytes(1000, 'a'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.folder()), {}), 1) << "no temporary left";
}

TEST(DatedCopyTest, KeepsTheNewestCopiesByDateAndNothingElseGoes)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const auto file = root / "site.mdb";
    // tm_year counts from 1900 and tm_mon from zero, so these fields give the year and month the
    // expected names carry. tm_isdst of -1 lets mktime decide daylight saving, and tm_hour 10
    // yields the 100000 time part in each name.
    const auto at = [](int day) {
        std::tm when{};
        when.tm_year = 126;
        when.tm_mon = 11;
        when.tm_mday = day;
        when.tm_hour = 10;
        when.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&when));
    };
    // Two files of the user share the copies' prefix. One has free text after it, and one has a
    // date with no time. Both must survive the pruning.
    for (const char* other : {"site.mdb.avant-restitution-mes notes.txt", "site.mdb.avant-restitution-2026-12-01"})
        writeFileAtomically(root / other, bytes("the user's"));
    std::vector<std::filesystem::path> made;
    // Two copies are kept. Trace: after 3 the copies are {3}. After 1 they are {3,1}. After 2 the
    // oldest, 1, goes, leaving {3,2}. After 4, 2 goes, leaving {3,4}. So dates decide, not the
    // order of writing.
    for (int day : {3, 1, 2, 4}) { // written in another order than their dates
        writeFileAtomically(file, bytes("day " + std::to_string(day)));
        made.push_back(keepDatedCopy(file, "avant-restitution", 2, at(day)));
    }
    EXPECT_EQ(made[0].filename(), "site.mdb.avant-restitution-2026-12-03-100000");
    EXPECT_EQ(std::filesystem::status(made[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readWholeFile(root / "site.mdb.avant-restitution-2026-12-04-100000"), bytes("day 4"));
    EXPECT_EQ(readWholeFile(root / "site.mdb.avant-restitution-2026-12-03-100000"), bytes("day 3"));
    for (int day : {1, 2})
        EXPECT_FALSE(
            std::filesystem::exists(root / ("site.mdb.avant-restitution-2026-12-0" + std::to_string(day) + "-100000")))
            << day;
    for (const char* other : {"site.mdb.avant-restitution-mes notes.txt", "site.mdb.avant-restitution-2026-12-01"})
        EXPECT_TRUE(std::filesystem::exists(root / other)) << other;
}

// Only what is certainly a write's own goes: the mark in its name, a plain
// file of this user, old enough, and with contents the caller recognises.
TEST(LeftoverTest, OnlyTheProgramsOwnOldTemporariesGo)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    // Ten minutes back is past the one-minute age passed below, so only entries marked old
    // qualify.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
    // The predicate accepts an empty head, a head of up to three bytes that matches the start of
    // OWN, or a longer head that begins with OWN. This stands for a write cut off after zero, some
    // or all of its marker bytes.
    const auto isOurs = [](std::span<const unsigned char> head) {
        return head.empty() || (head.size() <= 3 && std::equal(head.begin(), head.end(), "OWN"))
               || (head.size() > 3 && std::equal(head.begin(), head.begin() + 3, "OWN"));
    };
    const struct {
        const char* name;
        const char* contents;
        bool old;
        bool goes;
    } cases[] = {
        {"site.mdb.karvel-temp.Ab3xYz", "OWN and the rest", true, true},
        {"site.mdb.karvel-temp.Cd4eFg", "", true, true}, // killed before its first byte
        {"site.mdb.karvel-temp.Hi5jKl", "OW", true, true}, // killed within the first bytes
        {"site.mdb.karvel-temp.Mn6oPq", "OWN", false, false}, // another instance's save in flight
        {"site.mdb.karvel-temp.Rs7tUv", "something else", true, false},
        {"site.mdb.backup", "OWN", true, false}, // the user's own files, named as users do
        {"site.mdb.before", "OWN", true, false},
        {"site.mdb.Ab3xYz", "OWN", true, false},
        {"other.mdb.karvel-temp.Ab3xYz", "OWN", true, false},
        {"site.mdb.karvel-temp.toolong1", "OWN", true, false},
        {"site.mdb", "OWN", true, false},
    };
    for (const auto& c : cases) {
        writeFileAtomically(root / c.name, bytes(c.contents));
        if (c.old)
            std::filesystem::last_write_time(root / c.name, old);
    }
    // A folder and a link both carry the mark, but neither is a plain file. They are expected to
    // stay and are not counted in expected.
    std::filesystem::create_directory(root / "site.mdb.karvel-temp.Folder");
    std::filesystem::create_symlink(root / "site.mdb", root / "site.mdb.karvel-temp.Linked");
    std::size_t expected = 0;
    for (const auto& c : cases)
        expected += c.goes;
    // Only root can hand a file to another owner. Without root, the foreign-owner case is not
    // built.
    const bool asRoot = ::geteuid() == 0; // only root can make another user's file here
    if (asRoot) {
        writeFileAtomically(root / "site.mdb.karvel-temp.Others", bytes("OWN"));
        std::filesystem::last_write_time(root / "site.mdb.karvel-temp.Others", old);
        ASSERT_EQ(::chown((root / "site.mdb.karvel-temp.Others").c_str(), 12345, 12345), 0);
    }

    // The returned count must equal the cases marked to go, three here.
    EXPECT_EQ(removeLeftoverTemporaries(root / "site.mdb", std::chrono::minutes(1), 8, isOurs), expected);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(root / c.name), !c.goes) << c.name;
    for (const char* kept : {"site.mdb.karvel-temp.Folder", "site.mdb.karvel-temp.Linked"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(root / kept))) << kept;
    if (asRoot) {
        EXPECT_TRUE(std::filesystem::exists(root / "site.mdb.karvel-temp.Others"));
    }
}

TEST(LeftoverTest, AWriteKilledBeforeItsRenameLeavesATemporaryTheCleanUpRecognises)
{
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "site.mdb";
    writeFileAtomically(file, bytes("OWN first"));
    // The child runs the write with a callback that raises SIGKILL. Per the test's name, this
    // kills the child before the rename, so the parent sees what a killed save leaves.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writeFileAtomically(file, bytes("OWN second"), [](int) { ::raise(SIGKILL); });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Two entries mean the untouched original plus one leftover temporary.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 2) << "a leftover";
    // A zero age makes the just-left temporary old enough. The predicate recognises the killed
    // write's contents.
    EXPECT_EQ(removeLeftoverTemporaries(file, std::chrono::seconds(0), 8,
                                        [](std::span<const unsigned char> head) {
                                            return std::equal(head.begin(), head.end(), "OWN second");
                                        }),
              1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    // The original file still holds its first version, since the interrupted write never replaced
    // it.
    EXPECT_EQ(readWholeFile(file), bytes("OWN first"));
}

} // namespace
