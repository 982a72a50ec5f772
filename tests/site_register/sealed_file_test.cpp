// SPDX-License-Identifier: GPL-3.0-or-later
#include <csignal>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>

#include "platform/file_io.h"
#include "site_register/register_error.h"
#include "site_register/sealed_register.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

std::vector<unsigned char> bytesOf(const std::filesystem::path& path)
{
    return platform::readWholeFile(path);
}

// Truncates first, so a shorter image replaces the whole file.
void writeBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Opens and unlocks the file and returns the problem its RegisterFileError reports. If the file
// opens, the test fails and Missing is returned.
FileProblem problemOpening(const std::filesystem::path& path, std::string_view pass = "secret")
{
    try {
        LockedRegister::read(path).unlock(password(pass));
    } catch (const RegisterFileError& error) {
        return error.problem();
    }
    ADD_FAILURE() << "the file opened";
    return FileProblem::Missing;
}

// While it lives, no file of this process grows past 4 KiB: a save fails
// at its write, after it took the lock and made its change.
class WritesFail {
public:
    // Lowers the soft RLIMIT_FSIZE to 4096 bytes. SIGXFSZ is ignored so that an oversized write
    // returns an error instead of killing the process.
    WritesFail()
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before_;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Restores the limit and the previous handler. It cannot be copied, so this restore happens
    // only once.
    ~WritesFail()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

private:
    rlimit before_{};
    void (*previousHandler_)(int) = nullptr;
};

std::vector<SiteRecord> recordsOf(const SiteTable& table)
{
    std::vector<SiteRecord> records;
    table.visitRecords([&records](const SiteRecord& record) { records.push_back(record); });
    return records;
}

class SealedFileTest : public ::testing::Test {
protected:
    // The file sits in a subfolder so the test of the folder's permissions sees a folder the
    // register created. original snapshots the file after two saves.
    void SetUp() override
    {
        file = folder.path("karvel1/site.mdb");
        auto reg = SiteRegister::create(file, password("secret"), fastKdf());
        reg.add(site("alpha"));
        reg.add(site("beta"));
        original = bytesOf(file);
    }

    TempFolder folder;
    std::filesystem::path file;
    std::vector<unsigned char> original;
};

TEST_F(SealedFileTest, RoundTripKeepsEveryValueExactly)
{
    // The first field needs the length constructor to keep its embedded NUL. The others carry
    // quoting and SQL text, non-ASCII text, 100 000 characters, and CR LF.
    const SiteRecord odd{std::string("nul\0inside", 10), "l'adresse \"cotée\"; DROP TABLE site;--",
                         "Ünïcødé 名前 🙂", std::string(100000, 'p'), "ligne 1\r\nligne 2"};
    {
        auto reg = LockedRegister::read(file).unlock(password("secret"));
        reg.add(odd);
        // An all-empty record must also round-trip.
        reg.add(SiteRecord{});
    }
    auto reg = LockedRegister::read(file).unlock(password("secret"));
    ASSERT_EQ(reg.table().count(), 4u);
    EXPECT_EQ(reg.table().read(reg.table().bookmarkAt(0)), site("alpha"));
    EXPECT_EQ(reg.table().read(reg.table().bookmarkAt(1)), site("beta"));
    EXPECT_EQ(reg.table().read(reg.table().bookmarkAt(2)), odd);
    EXPECT_EQ(reg.table().read(reg.table().bookmarkAt(3)), SiteRecord{});
}

TEST_F(SealedFileTest, NoValueAppearsInClearInTheFile)
{
    const std::string text(original.begin(), original.end());
    // Neither the field values nor the schema text nor SQLite's own file header string may appear,
    // so the whole database image is sealed.
    for (const char* secret : {"pw-alpha", "alpha.example.org", "user-beta", "CREATE TABLE", "SQLite format"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(SealedFileTest, FileAndFolderAreOwnerOnly)
{
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(file).permissions() & perms::all, perms::owner_read | perms::owner_write);
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & perms::all, perms::owner_all);
}

TEST_F(SealedFileTest, EverySaveUsesAFreshNonce)
{
    auto reg = LockedRegister::read(file).unlock(password("secret"));
    // Saves the same values again: the size is unchanged, but bytes 44 to 67 must differ from the
    // first save.
    reg.change(reg.table().bookmarkAt(0), site("alpha"));
    const auto again = bytesOf(file);
    ASSERT_EQ(again.size(), original.size());
    EXPECT_NE(std::vector(again.begin() + 44, again.begin() + 68),
              std::vector(original.begin() + 44, original.begin() + 68));
}

TEST_F(SealedFileTest, WrongPasswordIsToldApartAndLeavesTheFile)
{
    // A password that differs only in case, and an empty one, are both WrongPassword, and neither
    // touches the file.
    EXPECT_THROW(LockedRegister::read(file).unlock(password("Secret")), WrongPassword);
    EXPECT_THROW(LockedRegister::read(file).unlock(password("")), WrongPassword);
    EXPECT_EQ(bytesOf(file), original);
}

TEST_F(SealedFileTest, EveryFlippedByteIsDamageNeverAWrongPassword)
{
    // Flips one bit at every offset. The first eight bytes count as not a register, the next two
    // as an unsupported version, the rest of the header as header damage, and anything later as
    // content damage. A flip never reads as a wrong password.
    for (std::size_t at = 0; at < original.size(); ++at) {
        auto damaged = original;
        damaged[at] ^= 0x01;
        writeBytes(file, damaged);
        const FileProblem problem = problemOpening(file);
        if (at < 8)
            EXPECT_EQ(problem, FileProblem::NotARegister) << at;
        else if (at < 10)
            EXPECT_EQ(problem, FileProblem::UnsupportedVersion) << at;
        else if (at < SealedHeader::Size)
            EXPECT_EQ(problem, FileProblem::HeaderDamaged) << at;
        else
            EXPECT_EQ(problem, FileProblem::ContentDamaged) << at;
        // Opening a damaged file never rewrites it.
        EXPECT_EQ(bytesOf(file), damaged);
    }
}

TEST_F(SealedFileTest, DamagedFilesAreEachRejectedWithTheirOwnProblem)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        FileProblem expected;
    };
    // Bytes of another kind of file entirely.
    const std::string zip = "PK\x03\x04 a zip archive";
    std::vector<Case> cases = {
        {"empty", {}, FileProblem::Empty},
        {"magic only, cut", {original.begin(), original.begin() + 5}, FileProblem::Truncated},
        {"header cut", {original.begin(), original.begin() + 60}, FileProblem::Truncated},
        {"content cut", {original.begin(), original.end() - 1}, FileProblem::Truncated},
        {"header alone", {original.begin(), original.begin() + SealedHeader::Size}, FileProblem::Truncated},
        {"bytes appended", original, FileProblem::ContentDamaged},
        {"another kind of file", {zip.begin(), zip.end()}, FileProblem::NotARegister},
    };
    // "bytes appended" gets one trailing zero after the list copied original.
    cases[5].bytes.push_back(0);
    for (const auto& c : cases) {
        writeBytes(file, c.bytes);
        EXPECT_EQ(problemOpening(file), c.expected) << c.name;
        EXPECT_EQ(bytesOf(file), c.bytes) << c.name;
    }
}

TEST_F(SealedFileTest, MissingFileIsSaidSo)
{
    EXPECT_EQ(problemOpening(folder.path("nowhere/site.mdb")), FileProblem::Missing);
}

TEST_F(SealedFileTest, CreateNeverReplacesAnExistingFile)
{
    // Creating over an existing file throws SaveFailed, even with another password, and leaves the
    // file's bytes intact.
    EXPECT_THROW(SiteRegister::create(file, password("other"), fastKdf()), SaveFailed);
    EXPECT_EQ(bytesOf(file), original);
}

TEST(SealedHeaderTest, RefusesKeyDerivationLimitsBeyondBounds)
{
    TempFolder folder;
    // Pairs that break one bound each: opslimit above the maximum, memlimit twice the maximum,
    // opslimit zero, and a memlimit too small.
    for (const auto& [ops, mem] : {std::pair<std::uint64_t, std::uint64_t>{KdfParams::MaxOpslimit + 1, 8192},
                                   {1, KdfParams::MaxMemlimit * 2},
                                   {0, 8192},
                                   {1, 1024}}) {
        KdfParams params = fastKdf();
        params.opslimit = ops;
        params.memlimit = mem;
        EXPECT_FALSE(params.withinBounds());
        EXPECT_THROW(MasterKey::derive(password("x"), params), std::invalid_argument);
    }
    // A header that claims a huge cost, with a checksum that matches, is
    // refused before any derivation.
    const auto file = folder.path("site.mdb");
    SiteRegister::create(file, password("secret"), fastKdf());
    auto bytes = platform::readWholeFile(file);
    bytes[20 + 5] = 0x10; // memlimit 2^44
    // Recomputes the 16-byte generic hash of the first 92 bytes into bytes 92 to 107. The header
    // then passes its checksum, so only the limits can refuse it.
    crypto_generichash(bytes.data() + 92, 16, bytes.data(), 92, nullptr, 0);
    writeBytes(file, bytes);
    EXPECT_EQ(problemOpening(file), FileProblem::KdfLimitsRefused);
}

// The peak of memory the process has used, in KiB.
long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size, which Linux reports in KiB.
    return usage.ru_maxrss;
}

// A file named like a register may be a stranger's, of any size (a sparse
// file costs its maker nothing): it is judged by its header and its size
// before anything more of it is read.
TEST_F(SealedFileTest, AHugeFileIsRefusedBeforeItIsRead)
{
    // 1900 MiB, set by truncate as a sparse file so it costs no disk.
    constexpr off_t Huge = off_t{1900} << 20;
    auto header = [&](std::uint64_t sealedLength) {
        std::vector<unsigned char> bytes(original.begin(), original.begin() + SealedHeader::Size);
        // Writes the claimed sealed length little-endian into bytes 68 to 75, then re-hashes the
        // header so it passes its checksum.
        for (int i = 0; i < 8; ++i)
            bytes[68 + i] = static_cast<unsigned char>(sealedLength >> (8 * i));
        crypto_generichash(bytes.data() + 92, 16, bytes.data(), 92, nullptr, 0);
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<unsigned char> start;
        FileProblem problem;
    } cases[] = {
        {"nothing but zeros", {}, FileProblem::NotARegister},
        {"a register's start, then zeros", {original.begin(), original.end()}, FileProblem::ContentDamaged},
        {"a header that claims it all", header(static_cast<std::uint64_t>(Huge) - SealedHeader::Size),
         FileProblem::TooLarge},
    };
    const long before = peakMemoryKiB();
    for (const auto& c : cases) {
        writeBytes(file, c.start);
        ASSERT_EQ(::truncate(file.c_str(), Huge), 0) << c.what;
        EXPECT_EQ(problemOpening(file), c.problem) << c.what;
    }
    // Peak memory may grow by less than 100 MiB over all three cases, far below the file's size.
    EXPECT_LT(peakMemoryKiB() - before, 100 * 1024) << "a huge file was read into memory";
}

// Serializes an in-memory SQLite database built from sql. With flags 0, sqlite3_serialize returns
// memory the caller frees with sqlite3_free.
std::vector<unsigned char> databaseImage(const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_int64 size = 0;
    unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
    std::vector<unsigned char> image(data, data + size);
    sqlite3_free(data);
    sqlite3_close(db);
    return image;
}

TEST(SealedContentTest, AuthenticContentThatIsNotATableOfSitesIsRejected)
{
    TempFolder folder;
    const auto file = folder.path("site.mdb");
    const auto kdf = fastKdf();
    const std::string text = "this is not a database at all, just text";
    // Each image is sealed with the right key, so it passes authentication and must be refused as
    // a bad database. A table named site needs the columns site, adresse, Nom, Passe and notes.
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> cases = {
        {"text", {text.begin(), text.end()}},
        {"nothing", {}},
        {"no table", databaseImage("CREATE TABLE other (x TEXT)")},
        {"a column missing", databaseImage("CREATE TABLE site (site TEXT, adresse TEXT, Nom TEXT, notes TEXT)")},
        {"a column misspelt", databaseImage("CREATE TABLE site (site, adresse, nom_, Passe, notes)")},
        {"a view", databaseImage("CREATE TABLE t (site, adresse, Nom, Passe, notes);"
                                 "CREATE VIEW site AS SELECT * FROM t")},
    };
    for (const auto& [name, image] : cases) {
        // Derives the key from the same password and parameters unlock will use.
        writeBytes(file, sealRegister(image, MasterKey::derive(password("secret"), kdf)));
        try {
            LockedRegister::read(file).unlock(password("secret"));
            ADD_FAILURE() << name << " opened";
        } catch (const RegisterFileError& error) {
            EXPECT_EQ(error.problem(), FileProblem::BadDatabase) << name;
            // The error also carries the file's path.
            EXPECT_EQ(error.path(), file) << name;
        }
    }
    // The same table with more columns, as another tool may have made it,
    // still opens.
    writeBytes(file, sealRegister(databaseImage("CREATE TABLE site (id INTEGER, site, adresse, Nom, Passe, notes);"
                                                "INSERT INTO site VALUES (1, 'a', 'b', 'c', 'd', 'e')"),
                                  MasterKey::derive(password("secret"), kdf)));
    const auto reg = LockedRegister::read(file).unlock(password("secret"));
    ASSERT_EQ(reg.table().count(), 1u);
    EXPECT_EQ(reg.table().read(reg.table().bookmarkAt(0)), (SiteRecord{"a", "b", "c", "d", "e"}));
}

// A change whose save fails leaves the table as it was, whether the file
// last written still holds the table (it undoes the change) or not (a copy
// taken before the change does): just opened, after its own save, after
// another instance's.
TEST_F(SealedFileTest, AFailedWriteLeavesTheTableAsItWasWhateverCameBefore)
{
    const struct {
        const char* before;
        std::function<void(SiteRegister& reg)> prepare;
    } cases[] = {
        {"just opened", [](SiteRegister&) {}},
        {"after its own save", [](SiteRegister& reg) { reg.add(site("sienne")); }},
        {"after another instance's save",
         [this](SiteRegister& reg) {
             reg.add(site("sienne"));
             LockedRegister::read(file).unlock(password("secret")).add(site("d'ailleurs"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // Each case starts again from the two-record file.
        writeBytes(file, original);
        SiteRegister reg = LockedRegister::read(file).unlock(password("secret"));
        c.prepare(reg);
        // As the file holds it: the first failed write takes up what another
        // instance saved before it fails.
        const std::vector<SiteRecord> before = recordsOf(LockedRegister::read(file).unlock(password("secret")).table());
        // Taken before the failures, so change and remove aim at a record known to exist.
        const RecordBookmark first = reg.table().bookmarkAt(0);
        {
            WritesFail failing;
            EXPECT_THROW(reg.add(site("perdu")), SaveFailed);
            EXPECT_EQ(recordsOf(reg.table()), before) << "after a failed add";
            EXPECT_THROW(reg.change(first, site("changé")), SaveFailed);
            EXPECT_EQ(recordsOf(reg.table()), before) << "after a failed change";
            EXPECT_THROW(reg.remove(first), SaveFailed);
            EXPECT_EQ(recordsOf(reg.table()), before) << "after a failed remove";
        }
        // With the limit lifted, a save works again and the file holds what was there before plus
        // "après".
        reg.add(site("après"));
        std::vector<SiteRecord> expected = before;
        expected.push_back(site("après"));
        EXPECT_EQ(recordsOf(LockedRegister::read(file).unlock(password("secret")).table()), expected);
    }
}

} // namespace
