// SPDX-License-Identifier: GPL-3.0-or-later
// Import from the tools people come from, export to what KeePassXC reads:
// real exports, small fixtures from the documented columns, round trips
// and bad input.
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "site_register/csv_reader.h"
#include "site_register/site_export.h"
#include "site_register/site_import.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// The folder of real exports comes from the build as KARVEL_TEST_INTEROP_DIR; textOf reads
// fixtures from it.
const std::filesystem::path Interop = KARVEL_TEST_INTEROP_DIR;

// Fields run title, address, username, password, notes. The two real exports must bring back a
// quote, comma, semicolon, apostrophe and a line break in notes unchanged, and a record with every
// field empty.
const std::vector<SiteRecord> keePassXcRecords = {
    {"Bibliothèque", "www.bibliotheque.example.org", "lecteur42", "mot\"de,passe", "Carte n° 1234\nà renouveler"},
    {"Banque, perso", "https://banque.example.com/login", "jean.dupont", "p@ss;word 'x'", "simple note"},
    {"Vide", "", "", "", ""},
};

// notLogins counts rows dropped as not logins, such as a Bitwarden note or card or Firefox's own
// account row. inRecycleBin counts KeePass entries dropped from the recycle bin. Both default to
// zero.
struct ImportCase {
    const char* name;
    std::string file; // a fixture in the interop folder, or the text itself
    ImportFormat format;
    std::vector<SiteRecord> records;
    std::size_t notLogins = 0;
    std::size_t inRecycleBin = 0;
};

// gtest calls this to show a parameter in its output; only the case name is printed.
void PrintTo(const ImportCase& c, std::ostream* out)
{
    *out << c.name;
}

// A value ending in ".csv" or ".xml" is read byte for byte from the interop folder; any other
// value is the export text itself, so inline text must not end in either suffix.
std::string textOf(const ImportCase& c)
{
    if (c.file.ends_with(".csv") || c.file.ends_with(".xml")) {
        std::ifstream in(Interop / c.file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    return c.file;
}

const ImportCase importCases[] = {
    {"KeePassXcCsv", "keepassxc-2.7.4-export.csv", ImportFormat::KeePassXcCsv, keePassXcRecords},
    {"KeePassXml", "keepassxc-2.7.4-export.xml", ImportFormat::KeePassXml, keePassXcRecords},
    {"Bitwarden",
     "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
     ",1,login,Forum,\"ligne 1\nligne 2\",\"pin: 42\",0,http://forum.example.net,moi,\"s3\"\"cr,et\",JBSWY3DP\n"
     ",,note,Une note,texte,,0,,,,\n"
     "Travail,,login,Messagerie,,,0,https://mail.example.com,moi@example.com,pw,\n",
     ImportFormat::BitwardenCsv,
     {{"Forum", "forum.example.net", "moi", "s3\"cr,et", "ligne 1\nligne 2\nTOTP : JBSWY3DP\nChamps : pin: 42"},
      {"Messagerie", "https://mail.example.com", "moi@example.com", "pw", ""}},
     1},
    {"Firefox",
     "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
     "\"timeLastUsed\",\"timePasswordChanged\"\r\n"
     "\"https://www.example.org\",\"ana\",\"x,y\",,\"https://www.example.org\",\"{1}\",\"1\",\"1\",\"1\"\r\n"
     "\"http://intranet.local:8080/login\",\"bob\",\"pw\",,,\"{2}\",\"1\",\"1\",\"1\"\r\n",
     ImportFormat::FirefoxCsv,
     {{"www.example.org", "https://www.example.org", "ana", "x,y", ""},
      {"intranet.local", "intranet.local:8080/login", "bob", "pw", ""}}},
    {"Chrome",
     "name,url,username,password,note\n"
     "example.com,https://example.com/,cam,\"pa ss\",\"a note\"\n",
     ImportFormat::ChromeCsv,
     {{"example.com", "https://example.com/", "cam", "pa ss", "a note"}}},
    {"ChromeWithUtf8Mark",
     "\xEF\xBB\xBFname,url,username,password,note\n"
     "été,http://été.example,é,é,é\n",
     ImportFormat::ChromeCsv,
     {{"été", "été.example", "é", "é", "é"}}},
    // Rows that leave out their empty last columns, as Chrome's do with an
    // empty note: whole, for they end their line and hold every column the
    // format needs; the last one too, ended by the file's last line break.
    {"ChromeRowsWithoutTheirEmptyNote",
     "name,url,username,password,note\n"
     "example.com,https://example.com/,cam,pw\n"
     "noté.fr,https://noté.fr/,ana,\"p,w\",\"une note\"\r\n"
     "vide.fr,https://vide.fr/,bob,\r\n",
     ImportFormat::ChromeCsv,
     {{"example.com", "https://example.com/", "cam", "pw", ""},
      {"noté.fr", "https://noté.fr/", "ana", "p,w", "une note"},
      {"vide.fr", "https://vide.fr/", "bob", "", ""}}},
    // Earlier versions of the same tools, recognised by their columns.
    {"ChromeBeforeItsNoteColumn",
     "name,url,username,password\n"
     "example.com,https://example.com/,cam,pw\n",
     ImportFormat::ChromeCsv,
     {{"example.com", "https://example.com/", "cam", "pw", ""}}},
    {"KeePassXcBefore27",
     "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n"
     "\"Root\",\"Forum\",\"moi\",\"pw\",\"http://forum.example.net\",\"n\"\n",
     ImportFormat::KeePassXcCsv,
     {{"Forum", "forum.example.net", "moi", "pw", "n"}}},
    {"BitwardenBeforeReprompt",
     "folder,favorite,type,name,notes,fields,login_uri,login_username,login_password,login_totp\n"
     ",,login,Forum,,,https://forum.example.net,moi,pw,\n",
     ImportFormat::BitwardenCsv,
     {{"Forum", "https://forum.example.net", "moi", "pw", ""}}},
    {"BitwardenOrganisation",
     "collections,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
     "Équipe,login,Wiki,note,,0,https://wiki.example.org,ana,pw,\n"
     "Équipe,card,Carte,,,0,,,,\n",
     ImportFormat::BitwardenCsv,
     {{"Wiki", "https://wiki.example.org", "ana", "pw", "note"}},
     1},
    // Not logins: Firefox's own account row, KeePass's recycle bin.
    {"FirefoxWithItsOwnAccount",
     "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
     "\"timeLastUsed\",\"timePasswordChanged\"\n"
     "\"chrome://FirefoxAccounts\",\"{0a1b}\",\"{\"\"version\"\":1}\",\"Firefox Accounts credentials\",,\"{3}\","
     "\"1\",\"1\",\"1\"\n"
     "\"https://www.example.org\",\"ana\",\"pw\",,\"https://www.example.org\",\"{1}\",\"1\",\"1\",\"1\"\n",
     ImportFormat::FirefoxCsv,
     {{"www.example.org", "https://www.example.org", "ana", "pw", ""}},
     1},
    {"KeePassRecycleBin",
     "<?xml version=\"1.0\"?>\n<KeePassFile><Meta><RecycleBinUUID>QmluQmluQmluQmluQmluQg==</RecycleBinUUID></Meta>"
     "<Root><Group><UUID>Um9vdFJvb3RSb290Um9vdA==</UUID><Name>Root</Name>"
     "<Entry><String><Key>Title</Key><Value>Gardé</Value></String></Entry>"
     "<Group><UUID>QmluQmluQmluQmluQmluQg==</UUID><Name>Corbeille</Name>"
     "<Entry><String><Key>Title</Key><Value>Jeté</Value></String></Entry>"
     "<Group><UUID>U3ViU3ViU3ViU3ViU3ViUw==</UUID>"
     "<Entry><String><Key>Title</Key><Value>Jeté aussi</Value></String></Entry></Group>"
     "</Group>"
     "<Entry><String><Key>Title</Key><Value>Gardé après</Value></String></Entry>"
     "</Group></Root></KeePassFile>\n",
     ImportFormat::KeePassXml,
     {{"Gardé", "", "", "", ""}, {"Gardé après", "", "", "", ""}},
     0,
     2},
};

class Imports : public ::testing::TestWithParam<ImportCase> {};

TEST_P(Imports, GiveTheFiveFieldsAsTheToolWroteThem)
{
    const ImportCase& c = GetParam();
    // Only the text is given, so the format checked is the one recognised from the header or the
    // XML root.
    const ImportedRecords imported = parseImport(textOf(c));
    EXPECT_EQ(imported.format, c.format);
    EXPECT_EQ(imported.notLogins, c.notLogins);
    EXPECT_EQ(imported.inRecycleBin, c.inRecycleBin);
    // Asserting the count stops the test before the loop could index past either vector.
    ASSERT_EQ(imported.records.size(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i)
        EXPECT_EQ(imported.records[i], c.records[i]) << "record " << i;
}

// Case names become test names, so each must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Interchange, Imports, ::testing::ValuesIn(importCases),
                         [](const auto& info) { return std::string(info.param.name); });

// line is the line the error reports, counted from 1; the unknown header, the empty file and the
// text that is not UTF-8 expect 0.
struct BadInput {
    const char* name;
    std::string text;
    ImportError::Problem problem;
    std::size_t line;
};

void PrintTo(const BadInput& c, std::ostream* out)
{
    *out << c.name;
}

const BadInput badInputs[] = {
    {"UnknownHeader", "a,b,c\n1,2,3\n", ImportError::Problem::UnknownFormat, 0},
    {"EmptyFile", "", ImportError::Problem::UnknownFormat, 0},
    {"QuoteLeftOpen", "name,url,username,password,note\nx,y,z,\"open\n\nmore\n", ImportError::Problem::BrokenCsv, 2},
    {"TextAfterAQuote", "name,url,username,password,note\n\"a\"b,y,z,w,v\n", ImportError::Problem::BrokenCsv, 2},
    {"NotUtf8", "name,url,username,password,note\n\xE9t\xE9,y,z,w,v\n", ImportError::Problem::NotUtf8, 0},
    {"XmlOfAnotherKind", "<?xml version=\"1.0\"?>\n<html><body/></html>\n", ImportError::Problem::NotKeePassXml, 2},
    {"DamagedXml", "<?xml version=\"1.0\"?>\n<KeePassFile>\n<Root><Group><Entry>\n</KeePassFile>\n",
     ImportError::Problem::BrokenXml, 4},
    // Files cut short, between fields or after a record of several lines.
    {"CutBetweenFields", "name,url,username,password,note\na,b,c,d,e\nf,g", ImportError::Problem::IncompleteRecord, 3},
    {"CutAfterAFieldsBreak", "name,url,username,password,note\na,b,c,d,e\nf,g,\n",
     ImportError::Problem::IncompleteRecord, 3},
    {"ShortRowCutAtTheEnd", "name,url,username,password,note\na,b,c,d,e\nf,g,h,i",
     ImportError::Problem::IncompleteRecord, 3},
    {"CutAfterALongRecord", "name,url,username,password,note\na,b,c,d,\"x\ny\"\nf,g,h\n",
     ImportError::Problem::IncompleteRecord, 4},
    {"ShortRowInTheMiddle", "name,url,username,password,note\na,b\nc,d,e,f,g\n", ImportError::Problem::IncompleteRecord,
     2},
    // A DOCTYPE, which no export has: refused before anything is expanded.
    {"XmlInternalEntity",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [<!ENTITY big \"" + std::string(4000, 'x')
         + "\">]>\n<KeePassFile><Root><Group><Entry><String><Key>Password</Key><Value>" +
         [] {
             std::string uses;
             for (int i = 0; i < 2000; ++i)
                 uses += "&big;";
             return uses;
         }()
         + "</Value></String></Entry></Group></Root></KeePassFile>\n",
     ImportError::Problem::XmlDeclarations, 2},
    {"XmlQuadraticExpansion",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>\n"
     "<KeePassFile><Root><Group><Entry><String><Key>Title</Key><Value>&d;&d;&d;&d;&d;</Value></String>"
     "</Entry></Group></Root></KeePassFile>\n",
     ImportError::Problem::XmlDeclarations, 2},
    {"XmlExternalFile",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
     "<KeePassFile><Root><Group><Entry><String><Key>Notes</Key><Value>&secret;</Value></String>"
     "</Entry></Group></Root></KeePassFile>\n",
     ImportError::Problem::XmlDeclarations, 2},
    {"XmlExternalParameterEntity",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [<!ENTITY % remote SYSTEM \"file:///etc/hostname\"> %remote;]>\n"
     "<KeePassFile><Root/></KeePassFile>\n",
     ImportError::Problem::XmlDeclarations, 2},
    // Markup the parser would hold whole, and nesting beyond any KeePass
    // file's: refused as it comes.
    {"XmlHugeAttribute",
     "<?xml version=\"1.0\"?>\n<KeePassFile><Root>\n<Group a=\"" + std::string(2 << 20, 'x')
         + "\"/></Root></KeePassFile>\n",
     ImportError::Problem::OutsizedXml, 3},
    {"XmlDeepNesting",
     [] {
         std::string deep = "<?xml version=\"1.0\"?>\n<KeePassFile>\n";
         for (int i = 0; i < 5000; ++i)
             deep += "<Group>";
         return deep;
     }(),
     ImportError::Problem::OutsizedXml, 3},
    {"XmlExternalUrl",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile SYSTEM \"http://attacker.example/k.dtd\">\n"
     "<KeePassFile><Root><Group><Entry><String><Key>Notes</Key><Value>&x;</Value></String>"
     "</Entry></Group></Root></KeePassFile>\n",
     ImportError::Problem::XmlDeclarations, 2},
};

class BadInputs : public ::testing::TestWithParam<BadInput> {};

// An unknown header's error carries its column names, split on commas, so they can be shown to the
// user.
TEST(InterchangeTest, AnUnknownHeaderHandsOnItsColumns)
{
    try {
        parseImport("Titre,Adresse,Identifiant\nx,y,z\n");
        // FAIL returns from the test at once; reaching it means the text was accepted.
        FAIL() << "accepted";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.problem(), ImportError::Problem::UnknownFormat);
        EXPECT_EQ(error.columns(), (std::vector<std::string>{"Titre", "Adresse", "Identifiant"}));
    }
}

TEST_P(BadInputs, AreRefusedSayingWhatIsWrongAndWhere)
{
    const BadInput& c = GetParam();
    try {
        parseImport(c.text);
        FAIL() << "accepted";
    } catch (const ImportError& error) {
        // what() is printed for context when the problem differs.
        EXPECT_EQ(error.problem(), c.problem) << error.what();
        EXPECT_EQ(error.line(), c.line);
    }
}

INSTANTIATE_TEST_SUITE_P(Interchange, BadInputs, ::testing::ValuesIn(badInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InterchangeTest, MoreRecordsThanTheBoundAreRefusedAsTheyAreRead)
{
    const struct {
        const char* name;
        std::string header, row, footer;
        std::size_t lineOfTheFourth;
    } formats[] = {
        {"Csv", "name,url,username,password,note\n", "a,b,c,d,e\n", "", 5},
        {"Xml", "<?xml version=\"1.0\"?>\n<KeePassFile><Root><Group>\n", "<Entry/>\n",
         "</Group></Root></KeePassFile>\n", 6},
    };
    for (const auto& f : formats) {
        std::string text = f.header;
        for (int i = 0; i < 3; ++i)
            text += f.row;
        EXPECT_EQ(parseImport(text + f.footer, 3).records.size(), 3u) << f.name;
        try {
            parseImport(text + f.row + f.footer, 3);
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the other format.
            ADD_FAILURE() << f.name << ": accepted";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.problem(), ImportError::Problem::TooManyRecords) << f.name;
            EXPECT_EQ(error.line(), f.lineOfTheFourth) << f.name;
        }
    }
}

// Read once, from one descriptor: what is not a plain file is named, and a
// file whose size moves while it is read is refused.
TEST(InterchangeTest, WhatIsNotAWholePlainFileIsRefusedSayingWhatItIs)
{
    TempFolder folder;
    const auto valid = folder.path("export.csv");
    // A five-byte plain file, which the link below points at.
    platform::writeFileAtomically(valid, std::vector<unsigned char>{'n', 'a', 'm', 'e', '\n'});
    std::filesystem::create_symlink(valid, folder.path("link.csv"));
    // A named pipe with owner-only rights; the test stops here if it cannot be made.
    ASSERT_EQ(::mkfifo(folder.path("pipe.csv").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path("folder.csv"));
    const struct {
        std::filesystem::path file;
        ImportError::Problem problem;
        platform::FileKind kind;
    } cases[] = {
        {folder.path("link.csv"), ImportError::Problem::NotAPlainFile, platform::FileKind::Link},
        {folder.path("pipe.csv"), ImportError::Problem::NotAPlainFile, platform::FileKind::Pipe},
        {"/dev/null", ImportError::Problem::NotAPlainFile, platform::FileKind::Device},
        {folder.path("folder.csv"), ImportError::Problem::NotAPlainFile, platform::FileKind::Folder},
        // Says it holds nothing, and gives lines: it changed as far as a reader can tell.
        {"/proc/self/status", ImportError::Problem::ChangedWhileRead, platform::FileKind::Other},
        {folder.path("missing.csv"), ImportError::Problem::Unreadable, platform::FileKind::Other},
    };
    for (const auto& c : cases) {
        try {
            readImportFile(c.file);
            ADD_FAILURE() << c.file << ": accepted";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.problem(), c.problem) << c.file;
            // The error must name the kind found, and Other where the kind does not explain the
            // refusal.
            EXPECT_EQ(error.kind(), c.kind) << c.file;
        }
    }
}

TEST(InterchangeTest, AFileOver64MiBIsRefusedBeforeItIsRead)
{
    TempFolder folder;
    const auto big = folder.path("big.csv");
    std::ofstream(big) << "name,url,username,password,note\n";
    // resize_file extends the file to one byte past MaxImportBytes, so TooLarge must come from the
    // size alone.
    std::filesystem::resize_file(big, MaxImportBytes + 1);
    try {
        readImportFile(big);
        FAIL() << "accepted";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.problem(), ImportError::Problem::TooLarge);
    }
}

// Every awkward character the register can hold.
std::vector<SiteRecord> awkwardRecords(bool forXml)
{
    // The fifth record mixes "\r\n" with a lone "\r", and both must come back unchanged through
    // either format; XML readers fold such breaks into "\n" unless they are escaped. A
    // 10,000-character note tests length.
    std::vector<SiteRecord> records = {
        {"Quotes \"and\" commas, here", "www.example.org/a?b=c,d", "user \"x\"", "p,a\"s\"s", "line 1\nline 2"},
        {"Tabs\tin", "https://scheme.example", "\tname", "pass\tword", std::string(10000, 'n')},
        {"Accents éèà", "", "ü", "€uro", "notes\n\n"},
        {"", "", "", "", ""},
        {"Windows\r\nbreaks", "crlf", "a\r\nb", "\r", "x\r\ny\rz\r"},
    };
    // XML 1.0 cannot hold a NUL character, so the record with NULs is kept for CSV only; the XML
    // export refuses it, as a later test checks.
    if (!forXml)
        records.push_back({std::string("nul\0inside", 10), "crlf", "a\r\nb", std::string(1, '\0'), "x\r\ny"});
    return records;
}

struct RoundTrip {
    const char* name;
    ExportFormat format;
};

void PrintTo(const RoundTrip& c, std::ostream* out)
{
    *out << c.name;
}

class RoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTrips, ExportThenImportGivesTheSameRecords)
{
    TempFolder folder;
    const bool xml = GetParam().format == ExportFormat::KeePassXml;
    auto reg = SiteRegister::create(folder.path("site.mdb"), password("pw"), fastKdf());
    const auto records = awkwardRecords(xml);
    reg.addMany(records);
    const auto file = folder.path(xml ? "export.xml" : "export.csv");
    exportToFile(reg.table(), GetParam().format, file);
    // Masking with perms::all compares only permission bits: the export must be readable and
    // writable by its owner alone.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ImportedRecords back = readImportFile(file);
    // A CSV export is read back as KeePassXC CSV, so export and import agree on the header.
    EXPECT_EQ(back.format, xml ? ImportFormat::KeePassXml : ImportFormat::KeePassXcCsv);
    // Vectors compare element by element, so the order and every byte must survive.
    EXPECT_EQ(back.records, records);
}

INSTANTIATE_TEST_SUITE_P(Interchange, RoundTrips,
                         ::testing::Values(RoundTrip{"KeePassXcCsv", ExportFormat::KeePassXcCsv},
                                           RoundTrip{"KeePassXml", ExportFormat::KeePassXml}),
                         [](const auto& info) { return std::string(info.param.name); });

// As Go opens it: an address with a scheme of its own goes out as typed,
// any other behind "http://".
TEST(InterchangeTest, ExportsGiveTheAddressAsGoOpensIt)
{
    TempFolder folder;
    auto reg = SiteRegister::create(folder.path("site.mdb"), password("pw"), fastKdf());
    reg.addMany(
        std::vector<SiteRecord>{{"a", "https://mastodon.social/", "", "", ""}, {"b", "www.example.org", "", "", ""}});
    for (ExportFormat format : {ExportFormat::KeePassXcCsv, ExportFormat::KeePassXml}) {
        const std::string text = exportText(reg.table(), format);
        EXPECT_NE(text.find("https://mastodon.social/"), std::string::npos);
        EXPECT_EQ(text.find("http://https://"), std::string::npos);
        EXPECT_NE(text.find("http://www.example.org"), std::string::npos);
    }
}

// The XML carries the notes' one-time code in the field KeePassXC shows it
// from as well; read back, the notes are as they were, the code not added
// twice. Settings that cannot be used are left in the notes alone.
TEST(InterchangeTest, XmlCarriesTheOneTimeCodeOnceAndReadsBackTheSame)
{
    TempFolder folder;
    auto reg = SiteRegister::create(folder.path("site.mdb"), password("pw"), fastKdf());
    // The first record's notes hold an otpauth address with eight digits after a line of text; the
    // second a bare secret after "TOTP : "; the third an unusable secret.
    const std::vector<SiteRecord> records = {
        {"a", "", "anne", "", "Banque\notpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&digits=8"},
        {"b", "", "", "", "TOTP : GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"},
        {"c", "", "", "", "otpauth://totp/x?secret=!!!"},
    };
    reg.addMany(records);
    const std::string text = exportText(reg.table(), ExportFormat::KeePassXml);
    // Searching again from one past each hit counts every "<Key>otp</Key>". Two means the first
    // two records carry the field and the third does not.
    std::size_t otpFields = 0;
    for (std::size_t at = text.find("<Key>otp</Key>"); at != std::string::npos;
         at = text.find("<Key>otp</Key>", at + 1))
        ++otpFields;
    EXPECT_EQ(otpFields, 2u);
    // The label is title and username, "a:anne"; period=30 is added, the eight digits are kept,
    // and "&" is written as "&amp;" inside the XML.
    EXPECT_NE(text.find("otpauth://totp/a:anne?secret=GEZDGNBVGY3TQOJQ&amp;period=30&amp;digits=8"), std::string::npos);
    // The notes read back are as stored, with no code added from the otp field.
    EXPECT_EQ(parseImport(text).records, records);
}

TEST(InterchangeTest, XmlRefusesWhatItCannotCarryAndWritesNothing)
{
    TempFolder folder;
    auto reg = SiteRegister::create(folder.path("site.mdb"), password("pw"), fastKdf());
    // The password's length 3 keeps the NUL between "a" and "b".
    reg.add({"with a nul", "", "", std::string("a\0b", 3), ""});
    // Export throws ExportError and leaves nothing at the path.
    EXPECT_THROW(exportToFile(reg.table(), ExportFormat::KeePassXml, folder.path("x.xml")), ExportError);
    EXPECT_FALSE(std::filesystem::exists(folder.path("x.xml")));
}

TEST(InterchangeTest, RecordsAlreadyThereAreFoundBySiteAddressAndName)
{
    TempFolder folder;
    auto reg = SiteRegister::create(folder.path("site.mdb"), password("pw"), fastKdf());
    reg.add({"a", "x.org", "me", "old", "n"});
    // The first incoming record differs from the stored one only in password and notes and is
    // found; the second differs in username and is not. So password and notes take no part in the
    // match.
    const std::vector<SiteRecord> incoming = {{"a", "x.org", "me", "new", "other"}, {"a", "x.org", "you", "", ""}};
    EXPECT_EQ(alreadyPresent(reg.table(), incoming), (std::vector<bool>{true, false}));
}

} // namespace
