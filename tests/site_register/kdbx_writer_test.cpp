// SPDX-License-Identifier: GPL-3.0-or-later
// KARVEL's records written as a KeePass database: read back by KARVEL's own
// reader with each cipher, its header as documented, its password masked
// inside the content; and, where they are installed, read by two other
// programs that know the format.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "site_register/kdbx_content.h"
#include "site_register/kdbx_content_stream.h"
#include "site_register/kdbx_key.h"
#include "site_register/kdbx_payload.h"
#include "site_register/kdbx_writer.h"
#include "site_register/one_time_code.h"
#include "site_register/site_address.h"
#include "site_register/site_export.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::kdbx;
using karvel::testing::TempFolder;

namespace {

// The cheapest Argon2 the reader takes, so that the tests stay quick; the
// defaults are checked on their own.
KdbxWriteSettings quick(Cipher cipher = Cipher::ChaCha20)
{
    return {cipher, 1, std::uint64_t{64} << 10, 1};
}

SecureBytes secret(const std::string& text)
{
    return SecureBytes::copyOf(text);
}

SecureBytes keyOf(const std::string& password)
{
    return compositeKey(SecureBytes::copyOf(password), std::nullopt);
}

// A random text of `size` base64 characters: what compression cannot shrink
// below a block of the file.
std::string randomText(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    randombytes_buf(bytes.data(), bytes.size());
    std::string text;
    for (unsigned char b : bytes)
        text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[b % 64];
    return text;
}

// What a register holds that a writer might get wrong: accents and other
// scripts, every line break, an empty record, addresses with and without a
// scheme, a one-time code in the notes (both ways the notes hold one), and
// notes long enough to span more than one block.
std::vector<SiteRecord> awkwardRecords()
{
    std::vector<SiteRecord> records = {
        {"Accents éèàç", "www.exemple.fr/connexion?a=1&b=2", "ünïcødé", "€uro \"<&>\" 'x'", "Ligne 1\nLigne 2"},
        {"Windows\r\nbreaks", "https://scheme.example/", "a\r\nb", "\r", "x\r\ny\rz\r"},
        {"", "", "", "", ""},
        {"Tabs\tand spaces ", "ftp://files.example", "\tname", " pass\tword ", "  "},
        {"Δöض 日本語 🙂", "例え.jp", "ユーザー", "パスワード🙂", "ملاحظة"},
        {"Banque", "banque.example", "anne", "pw",
         "Compte pro\notpauth://totp/B:anne?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8"},
        {"Forum", "forum.example", "bob", "pw", "TOTP : GEZDGNBVGY3TQOJQ"},
        {"Long", "long.example", "x", "y", randomText(std::size_t{3} << 19)},
    };
    for (int i = 0; i < 2000; ++i)
        records.push_back({"Site " + std::to_string(i), "site" + std::to_string(i) + ".example",
                           "user" + std::to_string(i), "mot de passe " + std::to_string(i), ""});
    return records;
}

// Every cipher a database of version 4 is written with: the records read
// back are the records written, in their order, the notes' one-time code not
// added twice though the database carries it in its own field too.
TEST(KdbxWriterTest, RecordsReadBackAsWrittenWithEachCipher)
{
    const std::vector<SiteRecord> records = awkwardRecords();
    for (const Cipher cipher : {Cipher::ChaCha20, Cipher::Aes256, Cipher::Twofish}) {
        SCOPED_TRACE(static_cast<int>(cipher));
        const std::vector<unsigned char> file = writeKdbx(records, secret("mot de passe é"), quick(cipher));
        EXPECT_EQ(readHeader(file).cipher, cipher);
        const ImportedRecords back = readKdbx(file, keyOf("mot de passe é"));
        EXPECT_EQ(back.format, ImportFormat::KeePassDatabase);
        ASSERT_EQ(back.records.size(), records.size());
        EXPECT_EQ(back.records, records);
    }
}

TEST(KdbxWriterTest, NoRecordsAndAnEmptyPasswordMakeADatabaseStill)
{
    const std::vector<unsigned char> file = writeKdbx(std::vector<SiteRecord>{}, secret(""), quick());
    EXPECT_TRUE(readKdbx(file, keyOf("")).records.empty());
    EXPECT_THROW((void)readKdbx(file, keyOf(" ")), KdbxError);
}

TEST(KdbxWriterTest, TheRegistersOwnTableIsWrittenWhole)
{
    TempFolder folder;
    auto reg
        = SiteRegister::create(folder.path("site.mdb"), karvel::testing::password("pw"), karvel::testing::fastKdf());
    const std::vector<SiteRecord> records = {{"a", "a.example", "x", "1", ""}, {"b", "", "", "2", "n"}};
    reg.addMany(records);
    EXPECT_EQ(readKdbx(writeKdbx(reg.table(), secret("k"), quick()), keyOf("k")).records, records);
}

// The defaults, read from the header as any reader finds them: Argon2id of
// version 0x13 with the documented cost, which the reader's limits take;
// fresh random seeds in each file; and the file opens with them.
TEST(KdbxWriterTest, TheHeaderHoldsTheDocumentedSettingsAndFreshSeeds)
{
    const std::vector<SiteRecord> records = {{"a", "b", "c", "d", "e"}};
    const std::vector<unsigned char> first = writeKdbx(records, secret("pw"));
    const Header header = readHeader(first);
    EXPECT_EQ(header.major, 4);
    EXPECT_EQ(header.minor, 0);
    EXPECT_EQ(header.cipher, Cipher::ChaCha20);
    EXPECT_TRUE(header.compressed);
    EXPECT_EQ(header.masterSeed.size(), 32u);
    EXPECT_EQ(header.encryptionIv.size(), 12u);
    EXPECT_EQ(header.kdf.kind, KdfKind::Argon2id);
    EXPECT_EQ(header.kdf.version, 0x13u);
    EXPECT_EQ(header.kdf.memory, std::uint64_t(64) << 20);
    EXPECT_EQ(header.kdf.iterations, 3u);
    EXPECT_EQ(header.kdf.parallelism, 2u);
    EXPECT_EQ(header.kdf.seed.size(), 32u);
    EXPECT_NO_THROW(checkKdf(header.kdf));
    EXPECT_EQ(readKdbx(first, keyOf("pw")).records, records);

    const Header second = readHeader(writeKdbx(records, secret("pw")));
    EXPECT_NE(second.masterSeed, header.masterSeed);
    EXPECT_NE(second.encryptionIv, header.encryptionIv);
    EXPECT_NE(second.kdf.seed, header.kdf.seed);
    EXPECT_EQ(readHeader(writeKdbx(records, secret("pw"), quick(Cipher::Aes256))).encryptionIv.size(), 16u);
}

TEST(KdbxWriterTest, AWrongPasswordIsRefusedAndAChangedByteIsFound)
{
    std::vector<unsigned char> file = writeKdbx(awkwardRecords(), secret("juste"), quick());
    try {
        (void)readKdbx(file, keyOf("faux"));
        ADD_FAILURE() << "read with a wrong password";
    } catch (const KdbxError& error) {
        EXPECT_EQ(error.problem(), KdbxError::Problem::WrongKey);
    }
    // The blocks' HMACs cover the whole content, the last block included.
    for (const std::size_t from : {file.size() / 2, file.size() - 40}) {
        std::vector<unsigned char> changed = file;
        changed[from] ^= 1;
        try {
            (void)readKdbx(changed, keyOf("juste"));
            ADD_FAILURE() << "read with byte " << from << " changed";
        } catch (const KdbxError& error) {
            EXPECT_EQ(error.problem(), KdbxError::Problem::Damaged);
        }
    }
}

// Inside the decrypted content: the inner header names ChaCha20 with a key
// of 64 bytes, and the passwords and one-time codes are masked, in no place
// in clear, where the other fields are.
TEST(KdbxWriterTest, PasswordsAreMaskedInsideTheContent)
{
    const std::vector<SiteRecord> records = {
        {"Banque", "banque.example", "anne", "PasseTrèsSecrète1", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ"},
        {"Forum", "", "bob", "PasseTrèsSecrète2", "Note visible"},
    };
    const std::vector<unsigned char> file = writeKdbx(records, secret("pw"), quick(Cipher::Aes256));
    const Header header = readHeader(file);
    const SecureBytes transformed = transformedKey(header.kdf, keyOf("pw"));
    const Payload payload = decryptPayload(file, header, transformed);
    ContentStream content(payload.content(), true, std::uint64_t(1) << 30);
    const auto field = [&content](unsigned char type, std::size_t size) {
        std::array<unsigned char, 5> start{};
        content.take(start);
        EXPECT_EQ(start[0], type);
        EXPECT_EQ(start[1] | start[2] << 8 | start[3] << 16 | start[4] << 24, static_cast<int>(size));
        std::vector<unsigned char> data(size);
        content.take(data);
        return data;
    };
    EXPECT_EQ(field(1, 4), (std::vector<unsigned char>{3, 0, 0, 0}));
    const std::vector<unsigned char> streamKey = field(2, 64);
    EXPECT_NE(std::count(streamKey.begin(), streamKey.end(), 0), 64);
    (void)field(0, 0);
    const QByteArray xml = content.readAll();
    for (const char* clear : {"Note visible", "anne", "banque.example", "<Key>otp</Key>"})
        EXPECT_TRUE(xml.contains(clear)) << clear;
    for (const char* masked : {"PasseTrèsSecrète", "otpauth://totp/Banque", "GEZDGNBVGY3TQOJQ&"})
        EXPECT_FALSE(xml.contains(masked)) << masked;
    EXPECT_EQ(xml.count("Protected=\"True\""), 3);
    EXPECT_EQ(xml.count("<Entry>"), 2);
}

TEST(KdbxWriterTest, WhatCannotBeWrittenIsRefused)
{
    const std::vector<SiteRecord> nul = {{"nul", "", "", std::string("a\0b", 3), ""}};
    EXPECT_THROW((void)writeKdbx(nul, secret("pw"), quick()), ExportError);
    KdbxWriteSettings tooCostly = quick();
    tooCostly.argon2Memory = std::uint64_t(2) << 30;
    try {
        (void)writeKdbx(std::vector<SiteRecord>{}, secret("pw"), tooCostly);
        ADD_FAILURE() << "written with a key derivation KARVEL would refuse";
    } catch (const KdbxError& error) {
        EXPECT_EQ(error.problem(), KdbxError::Problem::KdfRefused);
    }
}

// What another program's reader gives, or nothing when it is not installed.
std::optional<QByteArray> runReader(const QString& program, const QStringList& arguments, const std::string& password)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    process.write(QByteArray::fromStdString(password + "\n"));
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60'000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Two readers that share no code with KARVEL open the database with its
// password and find every record: KeePassXC's XML export of it imports as
// the records written, and pykeepass gives each field, the one-time code
// among them.
TEST(KdbxWriterTest, OtherProgramsReadTheRecords)
{
    std::vector<SiteRecord> records = awkwardRecords();
    records.erase(records.begin() + 10, records.end());
    TempFolder folder;
    const std::filesystem::path path = folder.path("registre.kdbx");
    const std::vector<unsigned char> file = writeKdbx(records, secret("mot de passe é"), quick(Cipher::Aes256));
    platform::writeFileAtomically(path, file);
    const QString name = QString::fromStdString(path.string());

    const auto exported
        = runReader(QStringLiteral("keepassxc-cli"), {"export", "-q", "-f", "xml", name}, "mot de passe é");
    const auto python = runReader(QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral(KARVEL_TEST_INTEROP_DIR "/read_kdbx.py"), name}, "mot de passe é");
    if (!exported || !python)
        GTEST_SKIP() << "keepassxc-cli or pykeepass (python3-pykeepass) is not installed";

    // KeePassXC's export writes a carriage return as it is, which XML reads
    // as a line feed: its records are compared as such. pykeepass, below,
    // gives them.
    std::vector<SiteRecord> asExported = records;
    for (SiteRecord& r : asExported)
        for (std::string* text : {&r.site, &r.adresse, &r.Nom, &r.Passe, &r.notes}) {
            for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;)
                text->erase(at, 1);
            std::replace(text->begin(), text->end(), '\r', '\n');
        }
    EXPECT_EQ(parseImport(exported->toStdString()).records, asExported);

    const QJsonArray entries = QJsonDocument::fromJson(*python).array();
    ASSERT_EQ(entries.size(), static_cast<qsizetype>(records.size())) << python->left(200).toStdString();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QJsonObject entry = entries[static_cast<qsizetype>(i)].toObject();
        const auto text = [&entry](const char* key) { return entry[QLatin1String(key)].toString().toStdString(); };
        SCOPED_TRACE(records[i].site);
        EXPECT_EQ(text("title"), records[i].site);
        EXPECT_EQ(text("username"), records[i].Nom);
        EXPECT_EQ(text("password"), records[i].Passe);
        EXPECT_EQ(text("notes"), records[i].notes);
        EXPECT_EQ(text("url"), records[i].adresse.empty() ? "" : addressToOpen(records[i].adresse));
        const std::optional<TotpSettings> inNotes = oneTimeCodeIn(records[i].notes);
        const std::optional<TotpSettings> inField = oneTimeCodeIn(text("otp"));
        ASSERT_EQ(inField.has_value(), inNotes.has_value()) << text("otp");
        if (inNotes) {
            EXPECT_TRUE(sameCodes(*inField, *inNotes)) << text("otp");
        }
    }
}

} // namespace
