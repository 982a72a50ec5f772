// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <fstream>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include "backup/archiver.h"
#include "platform/file_io.h"

using namespace karvel;
using namespace karvel::backup;

namespace {

using Bytes = std::vector<unsigned char>;

// Tests ZipArchiver, the class that packs one file into a zip and unpacks it again. makeZip builds
// archives in memory with libzip, so each test can shape or damage the bytes exactly. The fixture
// writes those bytes into a per-test temporary directory and sets InputPath and OutputPath before
// each Pack or Unpack. unpackProblem turns an expected ArchiveError into its ArchiveProblem, which
// lets a table of hostile archives be checked in one loop. Each test also checks that files
// already on disk are left as they were when an operation fails.
Bytes bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Builds a zip with the given entries (name, content, compressed or stored).
Bytes makeZip(const std::vector<std::tuple<std::string, std::string, bool>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // The target starts as an empty buffer source, and libzip writes the whole archive into it
    // when zip_close runs.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_open_from_source takes ownership of the source, so it would be freed with the archive;
    // the extra reference keeps it readable after zip_close.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, content, deflate] : entries) {
        zip_source_t* data = zip_source_buffer_create(content.data(), content.size(), 0, &error);
        const auto index = zip_file_add(archive, name.c_str(), data, 0);
        // Deflate entries use level 9 and stored entries level 0, so a test can choose compressed
        // or verbatim data for each entry.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 deflate ? 9 : 0);
    }
    // Nothing is written into target until this call; the bytes only exist after it.
    zip_close(archive);
    // Reopening the source reads back what zip_close wrote; seeking to the end gives the size used
    // to allocate the result.
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    Bytes bytes(static_cast<std::size_t>(zip_source_tell(target)));
    zip_source_seek(target, 0, SEEK_SET);
    zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    // Drops the reference taken by zip_source_keep, which releases the buffer.
    zip_source_free(target);
    return bytes;
}

class ZipArchiverTest : public ::testing::Test {
protected:
    std::filesystem::path path(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    void write(const std::filesystem::path& file, const Bytes& bytes) { platform::writeFileAtomically(file, bytes); }
    Bytes read(const std::filesystem::path& file) const { return platform::readWholeFile(file); }

    // Unpacks the given bytes from site.pat into out.mdb. An Unpack that succeeds records a test
    // failure and returns InputMissing, which no caller expects, so the caller's own comparison
    // fails too.
    ArchiveProblem unpackProblem(const Bytes& archive)
    {
        write(path("site.pat"), archive);
        zip.InputPath(path("site.pat"));
        zip.OutputPath(path("out.mdb"));
        try {
            zip.Unpack();
        } catch (const ArchiveError& error) {
            return error.problem();
        }
        ADD_FAILURE() << "unpacked";
        return ArchiveProblem::InputMissing;
    }

    // Each test gets a fresh directory, and it is removed when the fixture is destroyed.
    QTemporaryDir dir;
    ZipArchiver zip;
};

TEST_F(ZipArchiverTest, PackThenUnpackGivesTheFileBackAndReplacesTheEarlierArchive)
{
    // 200000 bytes of i*7919 % 251 give varied, non-zero data: i=1 gives 138 and i=2 gives 25. A
    // wrong or truncated restore would therefore show up.
    Bytes content(200000);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<unsigned char>(i * 7919 % 251);
    write(path("site.mdb"), bytesOf("first version"));
    zip.InputPath(path("site.mdb"));
    // The parent_path() round trip gives the same path as medium/site.pat. The folder is created
    // before Pack needs it.
    zip.OutputPath(path("medium/site.pat").parent_path() / "site.pat");
    std::filesystem::create_directory(path("medium"));
    zip.Pack();
    write(path("site.mdb"), content);
    zip.Pack(); // the same paths: the earlier archive is replaced

    zip.InputPath(path("medium/site.pat"));
    zip.OutputPath(path("restored.mdb"));
    zip.Unpack();
    EXPECT_EQ(read(path("restored.mdb")), content);
    // Exactly one entry in medium: the second Pack replaced site.pat and left no other file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("medium")), {}), 1) << "no leftover beside";

    // The unzip checks run only where the tool is installed; command -v exits with 0 when it finds
    // the command.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        const std::string test = "unzip -t '" + path("medium/site.pat").string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(test.c_str()), 0) << "any unzip tool reads it";
        const std::string list
            = "unzip -Z1 '" + path("medium/site.pat").string() + "' > '" + path("list").string() + "'";
        ASSERT_EQ(std::system(list.c_str()), 0);
        EXPECT_EQ(read(path("list")), bytesOf("site.mdb\n")) << "one entry, named after the file";
    }
}

TEST_F(ZipArchiverTest, FailedPackLeavesTheEarlierArchiveWhole)
{
    std::filesystem::create_directory(path("medium"));
    write(path("site.mdb"), bytesOf("register"));
    zip.InputPath(path("site.mdb"));
    zip.OutputPath(path("medium/site.pat"));
    // A successful first Pack gives the archive that both failed Packs below must leave untouched.
    zip.Pack();
    const Bytes earlier = read(path("medium/site.pat"));

    zip.InputPath(path("missing.mdb"));
    try {
        zip.Pack();
        FAIL();
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.problem(), ArchiveProblem::InputMissing);
    }
    zip.InputPath(path("site.mdb"));
    zip.OutputPath(path("not-a-folder/site.pat"));
    // A regular file named not-a-folder sits where the output's parent folder should be, so the
    // output cannot be written there.
    write(path("not-a-folder"), {});
    try {
        zip.Pack();
        FAIL();
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.problem(), ArchiveProblem::OutputFailed);
    }
    // After both failures the earlier archive is still identical, byte for byte.
    EXPECT_EQ(read(path("medium/site.pat")), earlier);
}

TEST_F(ZipArchiverTest, HostileArchivesAreRefusedAndTheOutputLeftAlone)
{
    // out.mdb stands for a register in use. Every refused archive must leave it as it was.
    write(path("out.mdb"), bytesOf("the register in use"));
    const std::string content = "sealed register bytes";
    // The entry is stored, not deflated, so its content appears verbatim and std::search can find
    // it.
    Bytes flipped = makeZip({{"site.mdb", content, false}});
    const auto at = std::search(flipped.begin(), flipped.end(), content.begin(), content.end());
    ASSERT_NE(at, flipped.end());
    *(at + 3) ^= 0x20;

    Bytes claimsHuge = makeZip({{"site.mdb", content, false}});
    // The uncompressed size, in the local header (offset 22) and in the
    // central directory (offset 24), both made to claim about 2 GiB.
    for (const auto& [signature, offset] : {std::pair{std::array<unsigned char, 4>{'P', 'K', 3, 4}, 22},
                                            std::pair{std::array<unsigned char, 4>{'P', 'K', 1, 2}, 24}}) {
        // The archive has one entry, so each signature appears once: one local header and one
        // central directory record.
        const auto record = std::search(claimsHuge.begin(), claimsHuge.end(), signature.begin(), signature.end());
        ASSERT_NE(record, claimsHuge.end());
        *(record + offset + 3) = 0x7f;
    }

    // An archive of nothing: only its end-of-directory record.
    Bytes emptyZip = {'P', 'K', 5, 6};
    // An end-of-central-directory record is 22 bytes long. Zeros after the signature mean no
    // entries and no comment.
    emptyZip.resize(22, 0);

    struct Case {
        const char* name;
        Bytes archive;
        ArchiveProblem expected;
    };
    const std::vector<Case> cases = {
        {"not a zip", bytesOf("just some text, not an archive"), ArchiveProblem::ArchiveDamaged},
        {"empty file", {}, ArchiveProblem::NotOurArchive},
        {"no entry", emptyZip, ArchiveProblem::NotOurArchive},
        {"two entries", makeZip({{"site.mdb", content, false}, {"other", "x", false}}), ArchiveProblem::NotOurArchive},
        {"a flipped byte", flipped, ArchiveProblem::ArchiveDamaged},
        {"claims a huge size", claimsHuge, ArchiveProblem::TooLarge},
        {"cut short", Bytes(flipped.begin(), flipped.begin() + static_cast<std::ptrdiff_t>(flipped.size() / 2)),
         ArchiveProblem::ArchiveDamaged},
    };
    // Each case reuses the same site.pat and out.mdb. Checking out.mdb after every case shows that
    // no refused unpack wrote into it.
    for (const Case& c : cases) {
        EXPECT_EQ(unpackProblem(c.archive), c.expected) << c.name;
        EXPECT_EQ(read(path("out.mdb")), bytesOf("the register in use")) << c.name;
    }
}

TEST_F(ZipArchiverTest, ADecompressionBombIsStoppedAtTheCap)
{
    write(path("out.mdb"), bytesOf("the register in use"));
    // Zeros 4096 bytes past the cap. Deflated at level 9 they shrink to under 2u << 20 = 2 MiB,
    // yet unpacking them must stop at TooLarge.
    const std::string zeros(ZipArchiver::MaxEntryBytes + 4096, '\0');
    const Bytes bomb = makeZip({{"site.mdb", zeros, true}});
    EXPECT_LT(bomb.size(), 2u << 20) << "small on the medium";
    EXPECT_EQ(unpackProblem(bomb), ArchiveProblem::TooLarge);
    EXPECT_EQ(read(path("out.mdb")), bytesOf("the register in use"));
}

TEST_F(ZipArchiverTest, TheStoredNameIsNeverUsedAsAPath)
{
    std::filesystem::create_directories(path("deep/medium"));
    // The entry's name climbs two folders up from the archive. Unpack must write only to
    // OutputPath, whatever the stored name says.
    write(path("deep/medium/site.pat"), makeZip({{"../../escaped", "content", false}}));
    zip.InputPath(path("deep/medium/site.pat"));
    zip.OutputPath(path("deep/out.mdb"));
    zip.Unpack();
    EXPECT_EQ(read(path("deep/out.mdb")), bytesOf("content"));
    // Neither the temporary root nor deep holds a file named escaped, so the name was never used
    // to build a path.
    EXPECT_FALSE(std::filesystem::exists(path("escaped")));
    EXPECT_FALSE(std::filesystem::exists(path("deep/escaped")));
}

} // namespace
