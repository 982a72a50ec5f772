#include <sys/prctl.h>
#include <sys/resource.h>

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

TEST(PrivateFolderTest, IsCreatedOwnerOnly)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "a" / "karvel1";
    ensurePrivateFolder(folder);
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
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
