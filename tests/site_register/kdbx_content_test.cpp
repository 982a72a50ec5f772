// SPDX-License-Identifier: GPL-3.0-or-later
// The content of KeePass databases read into records: real databases against
// the XML their own program decrypts them to, then files changed, cut or
// made to hurt, each refused whole.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "site_register/kdbx_content.h"
#include "site_register/kdbx_key.h"
#include "support/kdbx_fixtures.h"
#include "support/kdbx_writer.h"
#include "support/keepassxc_entries.h"

using namespace karvel;
using namespace karvel::kdbx;
using karvel::testing::Bytes;
using karvel::testing::Kdbx4Options;
using karvel::testing::writeKdbx4;

namespace {

using karvel::testing::kdbxFixture;

using Database = karvel::testing::KdbxDatabase;

SecureBytes keyOf(const std::string& password)
{
    return compositeKey(SecureBytes::copyOf(password), std::nullopt);
}

// What a read was refused with, whichever of the two errors.
using Refusal = std::variant<KdbxError::Problem, ImportError::Problem>;

std::optional<Refusal> refusal(const std::vector<unsigned char>& file, const SecureBytes& key,
                               const ContentLimits& limits = {})
{
    try {
        (void)readKdbx(file, key, {}, limits);
    } catch (const KdbxError& error) {
        return error.problem();
    } catch (const ImportError& error) {
        return error.problem();
    }
    return std::nullopt;
}

std::string nameOf(const std::optional<Refusal>& refused)
{
    if (!refused)
        return "read";
    if (const auto* kdbx = std::get_if<KdbxError::Problem>(&*refused))
        return "KdbxError " + std::to_string(static_cast<int>(*kdbx));
    return "ImportError " + std::to_string(static_cast<int>(std::get<ImportError::Problem>(*refused)));
}

// Every version, cipher, key derivation and compression: what the reader
// finds is what the import finds in the XML the database's program
// decrypted it to, where the protected values are in clear.
TEST(KdbxContentTest, EachDatabaseReadsAsTheXmlItsProgramDecryptsItTo)
{
    for (const Database& database : karvel::testing::kdbxDatabases()) {
        SCOPED_TRACE(database.name);
        const std::string name = database.name;
        std::ifstream in(std::filesystem::path(KARVEL_TEST_KDBX_DIR)
                             / (name.substr(0, name.size() - 5) + ".expected.xml"),
                         std::ios::binary);
        const ImportedRecords expected = parseImport(std::string(std::istreambuf_iterator<char>(in), {}));
        const ImportedRecords read = readKdbx(kdbxFixture(name), database.key());
        EXPECT_EQ(read.format, ImportFormat::KeePassDatabase);
        EXPECT_EQ(read.records, expected.records);
        EXPECT_EQ(read.inRecycleBin, expected.inRecycleBin);
        EXPECT_EQ(read.attachments, expected.attachments);
    }
}

// What the fixtures hold is checked by hand where a mistake would not show
// against their export: protected passwords, history and the recycle bin
// left out, attachments counted.
TEST(KdbxContentTest, FixturesHoldWhatTheirProgramsShow)
{
    const ImportedRecords protectedStrings = readKdbx(kdbxFixture("kxc-ProtectedStrings.kdbx"), keyOf("masterpw"));
    ASSERT_EQ(protectedStrings.records.size(), 1u);
    EXPECT_EQ(protectedStrings.records[0].Passe, "ProtectedPassword");
    EXPECT_NE(protectedStrings.records[0].notes.find("TestProtected : ABC"), std::string::npos);

    const ImportedRecords recycled = readKdbx(kdbxFixture("kxc-RecycleBinWithData.kdbx"), keyOf("123"));
    EXPECT_GT(recycled.inRecycleBin, 0u);

    const ImportedRecords withAttachment = readKdbx(kdbxFixture("kxc-Format400.kdbx"), keyOf("t"));
    EXPECT_EQ(withAttachment.attachments, 1u);
}

TEST(KdbxContentTest, TheBrokenHeaderAndAWrongKeyAreRefused)
{
    EXPECT_EQ(nameOf(refusal(kdbxFixture("kxc-BrokenHeaderHash.kdbx"), keyOf(""))),
              nameOf(KdbxError::Problem::Damaged));
    EXPECT_EQ(nameOf(refusal(kdbxFixture("kxc-Format300.kdbx"), keyOf("b"))), nameOf(KdbxError::Problem::WrongKey));
    EXPECT_EQ(nameOf(refusal(kdbxFixture("kxc-Format400.kdbx"), keyOf("u"))), nameOf(KdbxError::Problem::WrongKey));
}

// A byte changed or missing anywhere after the header, in either version:
// refused as damaged, nothing returned. (Version 3.1's first 32 bytes are
// also its key's check: changed there, the key is the one that seems wrong.)
TEST(KdbxContentTest, AChangedOrCutContentIsRefusedWhole)
{
    enum class Change { Flip, CutTo, Append };
    const struct {
        const char* name;
        Change change;
        long at; // from the end of the header when >= 0, from the end of the file when < 0
    } changes[] = {
        {"a byte in the middle", Change::Flip, -600},        {"the last byte", Change::Flip, -1},
        {"a byte near the end", Change::Flip, -40},          {"cut in the middle", Change::CutTo, -600},
        {"cut at a cipher block's end", Change::CutTo, -16}, {"the last byte cut", Change::CutTo, -1},
        {"cut just after the header", Change::CutTo, 0},     {"a byte more", Change::Append, 0},
    };
    const struct {
        const char* name;
        std::string password;
        std::vector<std::pair<const char*, long>> more; // changes in this version alone
    } files[] = {
        {"kxc-Format400.kdbx",
         "t",
         {{"the first block's HMAC", 64}, {"the first block's length", 64 + 32}, {"inside the first block", 64 + 40}}},
        {"kxc-NonAscii.kdbx", "Δöض", {{"the first block's hash", 40}}}, // not compressed: no gzip to tell
    };
    for (const auto& f : files) {
        const std::vector<unsigned char> original = kdbxFixture(f.name);
        const auto headerSize = static_cast<long>(readHeader(original).size);
        const auto at = [&](long where) {
            return static_cast<std::size_t>(where >= 0 ? headerSize + where
                                                       : static_cast<long>(original.size()) + where);
        };
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            std::vector<unsigned char> file = original;
            switch (c.change) {
            case Change::Flip: file[at(c.at)] ^= 0x20; break;
            case Change::CutTo: file.resize(at(c.at)); break;
            case Change::Append: file.push_back(0); break;
            }
            EXPECT_EQ(nameOf(refusal(file, keyOf(f.password))), nameOf(KdbxError::Problem::Damaged));
        }
        for (const auto& [name, where] : f.more) {
            SCOPED_TRACE(std::string(f.name) + ": " + name);
            std::vector<unsigned char> file = original;
            file[at(where)] ^= 0x01;
            EXPECT_EQ(nameOf(refusal(file, keyOf(f.password))), nameOf(KdbxError::Problem::Damaged));
        }
    }
}

const std::string entryXml = "<Entry><String><Key>Title</Key><Value>Forum</Value></String>"
                             "<String><Key>Password</Key><Value Protected=\"True\">[[s3cret]]</Value></String></Entry>";

std::string database(const std::string& entries)
{
    return "<?xml version=\"1.0\" "
           "encoding=\"utf-8\"?><KeePassFile><Meta/><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>"
           + entries + "</Group></Root></KeePassFile>";
}

// What a content checked by its HMACs can still hold that no database's
// writer puts there: each refused, for what it is.
TEST(KdbxContentTest, AContentNoDatabaseHasIsRefusedForWhatItIs)
{
    // Not compressed: padding taken for content would break the XML, and
    // not as a damaged file.
    const auto padded = [](unsigned char last) {
        Kdbx4Options options;
        options.compressed = false;
        options.lastPadding = last;
        return options;
    };
    const auto spoiled = [](std::function<void(Bytes&)> spoil) {
        Kdbx4Options options;
        options.spoil = std::move(spoil);
        return options;
    };
    const struct {
        const char* name;
        Kdbx4Options options;
        std::string xml;
        Refusal expected;
    } cases[] = {
        {"a padding of nothing", padded(0), database(entryXml), KdbxError::Problem::Damaged},
        {"a padding longer than a block", padded(17), database(entryXml), KdbxError::Problem::Damaged},
        {"a padding whose bytes disagree", padded(16), database(entryXml), KdbxError::Problem::Damaged},
        {"gzip cut short", spoiled([](Bytes& gzip) { gzip.resize(gzip.size() / 2); }), database(entryXml),
         KdbxError::Problem::Damaged},
        {"gzip without its last bytes (its CRC)", spoiled([](Bytes& gzip) { gzip.erase(gzip.end() - 4, gzip.end()); }),
         database(entryXml), KdbxError::Problem::Damaged},
        {"gzip's CRC changed, read after the XML", spoiled([](Bytes& gzip) { gzip[gzip.size() - 8] ^= 0x10; }),
         database(entryXml), KdbxError::Problem::Damaged},
        {"said to be compressed, but not gzip", spoiled([](Bytes& gzip) { gzip.assign(200, 'x'); }), database(entryXml),
         KdbxError::Problem::Damaged},
        {"an inner header cut short",
         [] {
             Kdbx4Options o;
             o.compressed = false;
             o.spoil = [](Bytes& content) { content.resize(30); };
             return o;
         }(),
         database(entryXml), KdbxError::Problem::Damaged},
        {"no stream for the protected values",
         [] {
             Kdbx4Options o;
             o.streamId.reset();
             return o;
         }(),
         database(entryXml), KdbxError::Problem::Damaged},
        {"no key for the stream",
         [] {
             Kdbx4Options o;
             o.streamKey.reset();
             return o;
         }(),
         database(entryXml), KdbxError::Problem::Damaged},
        {"the obsolete stream (ARC4)",
         [] {
             Kdbx4Options o;
             o.streamId = 1;
             return o;
         }(),
         database(entryXml), KdbxError::Problem::UnknownCipher},
        {"no XML after the inner header", {}, "", ImportError::Problem::BrokenXml},
        {"XML of something else", {}, "<html><body/></html>", ImportError::Problem::NotKeePassXml},
        {"XML cut short", {}, database(entryXml).substr(0, 150), ImportError::Problem::BrokenXml},
        {"a protected value that is not base64",
         {},
         database("<Entry><String><Key>Password</Key><Value Protected=\"True\">#!</Value></String></Entry>"),
         ImportError::Problem::BrokenXml},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = writeKdbx4(c.options, c.xml);
        EXPECT_EQ(nameOf(refusal(file, keyOf(c.options.password))), nameOf(c.expected));
    }
}

// The stream that masks protected values runs through all of them in the
// document's order: each one passed over (an attachment kept in Meta, a
// history, the recycle bin, a custom field) must still move it on, or the
// passwords after it come out wrong.
TEST(KdbxContentTest, ProtectedValuesUnmaskInTheDocumentsOrderWhereverTheyAre)
{
    const std::string xml
        = "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeePassFile><Meta>"
          "<Binaries><Binary ID=\"0\" Protected=\"True\">[[an attachment kept in Meta]]</Binary></Binaries>"
          "<RecycleBinUUID>QmluQmluQmluQmluQmluQg==</RecycleBinUUID></Meta>"
          "<Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>"
          "<Entry><String><Key>Title</Key><Value>Banque</Value></String>"
          "<String><Key>Password</Key><Value Protected=\"True\">[[mot-de-passe-1]]</Value></String>"
          "<String><Key>Code</Key><Value Protected=\"True\">[[1234]]</Value></String>"
          "<Binary><Key>relevé.pdf</Key><Value Ref=\"0\"/></Binary>"
          "<History><Entry><String><Key>Password</Key><Value Protected=\"True\">[[ancien, plus long]]</Value>"
          "</String></Entry></History></Entry>"
          "<Group><UUID>QmluQmluQmluQmluQmluQg==</UUID>"
          "<Entry><String><Key>Password</Key><Value Protected=\"True\">[[jeté]]</Value></String></Entry></Group>"
          "<Entry><String><Key>Title</Key><Value>Forum</Value></String>"
          "<String><Key>UserName</Key><Value Protected=\"True\">[[moi]]</Value></String>"
          "<String><Key>Password</Key><Value Protected=\"True\">[[é€😀 \"]]</Value></String>"
          "<String><Key>Notes</Key><Value Protected=\"True\"/></String></Entry>"
          "</Group></Root></KeePassFile>";
    const std::vector<SiteRecord> expected = {
        {"Banque", "", "", "mot-de-passe-1", "Code : 1234"},
        {"Forum", "", "moi", "é€😀 \"", ""},
    };
    // The envelope changes nothing: compressed or not, one block or many.
    const struct {
        const char* name;
        bool compressed;
        std::size_t blockSize;
    } envelopes[]
        = {{"compressed", true, 1 << 20}, {"not compressed", false, 1 << 20}, {"blocks of 97 bytes", false, 97}};
    for (const auto& e : envelopes) {
        SCOPED_TRACE(e.name);
        Kdbx4Options options;
        options.compressed = e.compressed;
        options.blockSize = e.blockSize;
        options.attachments = {"%PDF-1.4 relevé"};
        const ImportedRecords read = readKdbx(writeKdbx4(options, xml), keyOf(options.password));
        EXPECT_EQ(read.records, expected);
        EXPECT_EQ(read.inRecycleBin, 1u);
        EXPECT_EQ(read.attachments, 1u);
    }
}

// Each limit holds, and a database just within it is read.
TEST(KdbxContentTest, TheContentsLimitsHold)
{
    const auto zeros = [](std::uint64_t size) {
        Kdbx4Options o;
        o.zerosAttachment = size;
        return o;
    };
    const ContentLimits small{.valueBytes = 1 << 20, .keptBytes = 2 << 20, .inflatedBytes = 8 << 20, .records = 2};
    const auto entry = [](const std::string& inside) { return "<Entry>" + inside + "</Entry>"; };
    const auto field = [](const char* key, const std::string& value) {
        return std::string("<String><Key>") + key + "</Key><Value>" + value + "</Value></String>";
    };
    const std::string almostValue((1 << 20) - 16, 'x');
    const struct {
        const char* name;
        Kdbx4Options options;
        std::string xml;
        std::optional<Refusal> expected;
    } cases[] = {
        {"attachments beyond the limit", zeros(16 << 20), database(entryXml), ImportError::Problem::TooLarge},
        {"attachments within it, passed over", zeros(6 << 20), database(entryXml), std::nullopt},
        {"a value beyond the limit",
         {},
         database(entry(field("Notes", std::string(2 << 20, 'x')))),
         ImportError::Problem::TooLarge},
        {"values each within it, but the entries kept beyond theirs",
         {},
         database(entry(field("Notes", almostValue) + field("Password", almostValue))
                  + entry(field("Notes", almostValue) + field("Password", almostValue))),
         ImportError::Problem::TooLarge},
        {"values within both",
         {},
         database(entry(field("Notes", almostValue)) + entry(field("Notes", almostValue))),
         std::nullopt},
        // What is passed over is not held: it is bounded by the time alone.
        {"a history beyond the limits, passed over",
         {},
         database(entry(field("Title", "Forum") + "<History>" + entry(field("Notes", std::string(3 << 20, 'x')))
                        + entry(field("Notes", std::string(3 << 20, 'y'))) + "</History>")),
         std::nullopt},
        {"a comment that the parser would hold whole",
         {},
         database("<!--" + std::string(2 << 20, 'c') + "-->" + entryXml),
         ImportError::Problem::OutsizedXml},
        {"one entry too many", {}, database(entryXml + entryXml + entryXml), ImportError::Problem::TooManyRecords},
        {"as many entries as the limit", {}, database(entryXml + entryXml), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = writeKdbx4(c.options, c.xml);
        EXPECT_EQ(nameOf(refusal(file, keyOf(c.options.password), small)), nameOf(c.expected));
    }
}

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field))
            return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// What is resident now, the kernel's high-water mark set back to it: the
// peak read after tells this test's own, whatever ran before it in the
// process.
long residentKiB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS:");
}

long peakKiB()
{
    return statusKiB("VmHWM:");
}

// A file of a few hundred KiB whose one value inflates to 320 MiB: refused
// once the XML passes its limit, without holding what it inflates to, at
// the defaults a user's import runs with.
TEST(KdbxContentTest, ACompressionBombIsRefusedWithBoundedMemory)
{
    const Bytes bomb = writeKdbx4({}, [](const auto& write) {
        write(R"(<?xml version="1.0"?><KeePassFile><Root><Group><Entry><String><Key>Notes</Key><Value>)");
        const std::string piece(1 << 20, 'A');
        for (int i = 0; i < 320; ++i)
            write(piece);
        write("</Value></String></Entry></Group></Root></KeePassFile>");
    });
    ASSERT_LT(bomb.size(), 1u << 20);
    const SecureBytes key = keyOf(Kdbx4Options{}.password);
    const long before = residentKiB();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nameOf(refusal(bomb, key)), nameOf(ImportError::Problem::TooLarge));
    const auto took = std::chrono::steady_clock::now() - start;
    RecordProperty("seconds", std::to_string(std::chrono::duration<double>(took).count()));
    RecordProperty("peak_growth_KiB", std::to_string(peakKiB() - before));
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps what is freed aside, and its peak with it. A
    // value's limit (64 MiB) held as the value grows: well under what
    // 320 MiB would take.
    EXPECT_LT(peakKiB() - before, 200L << 10);
#endif
}

// A real register of 100,000 entries as KeePassXC writes it, their history
// with them: 140 MB of XML, twice what an export may hold, read whole.
TEST(KdbxContentTest, ADatabaseOf100000EntriesWithTheirHistoryIsRead)
{
    Kdbx4Options options;
    options.compressionLevel = 1;
    const Bytes file = writeKdbx4(
        options, [](const auto& write) { karvel::testing::writeKeePassXcEntries(write, 100000, "[[", "]]"); });
    const long before = residentKiB();
    const ImportedRecords read = readKdbx(file, keyOf(options.password));
    ASSERT_EQ(read.records.size(), 100000u);
    EXPECT_EQ(read.records[99999], (SiteRecord{"Site numéro 99999", "https://www.site99999.example.org/connexion",
                                               "utilisateur99999@example.org", "Mot-de-passe-99999-1-é€@",
                                               "Compte ouvert en 2024, question secrète : ville natale 99999."}));
    RecordProperty("peak_growth_KiB", std::to_string(peakKiB() - before));
}

// The same 320 MiB in an entry's history, which is passed over: nothing of it
// is held, and the entry is read.
TEST(KdbxContentTest, WhatIsPassedOverIsNeverHeldWhateverItsSize)
{
    const Bytes file = writeKdbx4({}, [](const auto& write) {
        write(R"(<?xml version="1.0"?><KeePassFile><Root><Group><Entry>)"
              R"(<String><Key>Title</Key><Value>Forum</Value></String><History><Entry><String><Key>Notes</Key>)"
              R"(<Value>)");
        const std::string piece(1 << 20, 'A');
        for (int i = 0; i < 320; ++i)
            write(piece);
        write("</Value></String></Entry></History></Entry></Group></Root></KeePassFile>");
    });
    ASSERT_LT(file.size(), 1u << 20);
    const long before = residentKiB();
    const ImportedRecords read = readKdbx(file, keyOf(Kdbx4Options{}.password));
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].site, "Forum");
    RecordProperty("peak_growth_KiB", std::to_string(peakKiB() - before));
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peakKiB() - before, 32L << 10);
#endif
}

} // namespace
