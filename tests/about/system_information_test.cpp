// SPDX-License-Identifier: GPL-3.0-or-later
#include <fstream>

#include <QTemporaryDir>

#include "about/system_information.h"
#include "about_fixture.h"
#include "platform/file_io.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Bytes as a registry export writes raw data of a given type: hex(N):..
std::string hexValue(int type, const std::vector<unsigned char>& bytes)
{
    // For example, hexValue(1, {'a', 'b'}) gives "hex(1):61,62".
    std::string out = "hex(" + std::to_string(type) + "):";
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Four characters hold the two hex digits and snprintf's NUL.
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += (i ? "," : "") + std::string(digits);
    }
    return out;
}

std::vector<unsigned char> repeated(std::size_t count, unsigned char byte, bool terminated)
{
    // With `terminated`, count must be at least 1, since the last byte is overwritten.
    std::vector<unsigned char> bytes(count, byte);
    // The NUL replaces the last byte, so the size stays count: repeated(1024, 'x', true) is 1023
    // 'x' and one NUL.
    if (terminated)
        bytes.back() = 0;
    return bytes;
}

// These tests read Entry1's PATH as the tool's own path, and Entry2's MSINFO as a folder in which
// MSINFO32.EXE is looked for.
const std::string Entry1 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]";
const std::string Entry2 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]";

about::StoreFile storeOf(const std::string& body)
{
    // Byte for byte: a REGEDIT4 export keeps the bytes of hexadecimal texts.
    const std::string text = "REGEDIT4\n\n" + body;
    // Under a REGEDIT4 header, hex(1) bytes reach storeText unconverted, so the cases control the
    // exact bytes.
    return about::StoreFile::parse(std::vector<unsigned char>(text.begin(), text.end()));
}

class SysInfoTest : public AboutFixture {
public:
    // The About box over a store made of `body`.
    about::AboutBox& aboutOver(const std::string& body)
    {
        // The store is built before the box that is given it. Both are optionals, so a test can
        // rebuild them over another body.
        store.emplace(storeOf(body));
        box.emplace(about::AboutServices{messages, *store, programs, program});
        return *box;
    }
    void expectTheMessage() const
    {
        ASSERT_EQ(messages.asked.size(), 1u);
        EXPECT_EQ(messages.asked[0].prompt,
                  QStringLiteral("Les informations système ne sont pas disponibles actuellement"));
        // The message is OK-only, with an empty title.
        EXPECT_EQ(messages.asked[0].code, platform::MsgBox::OkOnly);
        EXPECT_TRUE(messages.asked[0].title.isEmpty());
    }
    std::string toolFolder()
    {
        // The folder's name has an accented letter, so paths must carry UTF-8 through intact.
        const auto dir = path("Outils Système");
        std::filesystem::create_directories(dir);
        // An empty file is enough: only its presence in the folder matters, and the recording
        // starter never runs it.
        platform::writeFileAtomically(dir / "MSINFO32.EXE", {});
        return dir.string();
    }

    std::optional<about::StoreInMemory> store;
    std::optional<about::AboutBox> box;
};

struct KeyValueCase {
    const char* name;
    std::string body; // the store file after its first line
    std::optional<std::string> text; // what the entry gives; none: not read
};

const std::vector<KeyValueCase>& keyValueCases()
{
    static const std::vector<KeyValueCase> cases = {
        {"TextWithItsTerminator", Entry1 + "\n\"PATH\"=\"/usr/bin/hardinfo\"\n", "/usr/bin/hardinfo"},
        {"TextWithoutTerminator", Entry1 + "\n\"PATH\"=" + hexValue(1, {'a', 'b', 'c'}) + "\n", "abc"},
        {"Exactly1024BytesWithTerminator", Entry1 + "\n\"PATH\"=" + hexValue(1, repeated(1024, 'x', true)) + "\n",
         std::string(1023, 'x')},
        {"Exactly1024BytesWithoutTerminator", Entry1 + "\n\"PATH\"=" + hexValue(1, repeated(1024, 'y', false)) + "\n",
         std::string(1024, 'y')},
        {"1025BytesIsTooLong", Entry1 + "\n\"PATH\"=" + hexValue(1, repeated(1025, 'x', true)) + "\n", std::nullopt},
        {"AnExpandableTextGivesNoText", Entry1 + "\n\"PATH\"=" + hexValue(2, {'%', 0, 'A', 0, 0, 0}) + "\n", ""},
        {"ANumberInHexThenDecimal", Entry1 + "\n\"PATH\"=dword:00001005\n", "4101"},
        {"AFullNumber", Entry1 + "\n\"PATH\"=dword:8000002a\n", "2147483690"},
        {"MissingValue", Entry1 + "\n\"OTHER\"=\"x\"\n", std::nullopt},
        {"MissingKey", "", std::nullopt},
    };
    return cases;
}

void PrintTo(const KeyValueCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoreTextCases : public ::testing::TestWithParam<KeyValueCase> {};

TEST_P(StoreTextCases, ReadTheValueAsText)
{
    const KeyValueCase& c = GetParam();
    const about::StoreInMemory store(storeOf(c.body));
    EXPECT_EQ(about::storeText(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH"), c.text);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreTextCases, ::testing::ValuesIn(keyValueCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreTextTest, AValueOfNoBytesIsAnError)
{
    // A value of zero bytes throws invalid_argument instead of giving nullopt.
    const about::StoreInMemory store(storeOf(Entry1 + "\n\"PATH\"=hex(1):\n"));
    EXPECT_THROW(about::storeText(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH"),
                 std::invalid_argument);
}

TEST_F(SysInfoTest, EntryOneIsStartedAsReadAndEntryTwoIsNotRead)
{
    about::AboutBox& box = aboutOver(Entry1 + "\n\"PATH\"=\"C:\\\\Outils\\\\infos.exe\"\n" + Entry2 + "\n\"MSINFO\"=\""
                                     + toolFolder() + "\"\n");
    // Entry2's folder does hold the tool, yet only Entry1's path is started.
    box.startSystemInformation();
    ASSERT_EQ(programs.started.size(), 1u);
    // The store unescaped the doubled backslashes of the file.
    EXPECT_EQ(programs.started[0].first, "C:\\Outils\\infos.exe") << "started without a test for the file";
    EXPECT_EQ(programs.started[0].second, 1) << "a normal window that takes the focus";
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(SysInfoTest, EntryOneNamingNothingGivesTheMessageAndEntryTwoIsNotTried)
{
    // With fail set, the recording starter reports failure. Since Entry1 named a program, the
    // message follows and Entry2 is not tried.
    programs.fail = true;
    about::AboutBox& box
        = aboutOver(Entry1 + "\n\"PATH\"=\"/nowhere/tool\"\n" + Entry2 + "\n\"MSINFO\"=\"" + toolFolder() + "\"\n");
    box.startSystemInformation();
    ASSERT_EQ(programs.started.size(), 1u);
    EXPECT_EQ(programs.started[0].first, "/nowhere/tool");
    expectTheMessage();
}

TEST_F(SysInfoTest, EntryTwoFolderHoldingTheToolIsStarted)
{
    const std::string tools = toolFolder();
    about::AboutBox& box = aboutOver(Entry2 + "\n\"MSINFO\"=\"" + tools + "\"\n");
    box.startSystemInformation();
    ASSERT_EQ(programs.started.size(), 1u);
    // Entry2's folder is joined to the tool's name with a backslash.
    EXPECT_EQ(programs.started[0].first, tools + "\\MSINFO32.EXE");
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(SysInfoTest, AVersion5ExportWithTheFolderInHexadecimalStartsTheTool)
{
    // As regedit writes an expandable or plain text: UTF-16LE bytes.
    const std::string tools = toolFolder();
    // The folder is written as UTF-16LE units, low byte first, then two zero bytes for the
    // terminator.
    std::vector<unsigned char> wide;
    const QString folder = QString::fromStdString(tools);
    for (QChar unit : folder) {
        wide.push_back(static_cast<unsigned char>(unit.unicode() & 0xFF));
        wide.push_back(static_cast<unsigned char>(unit.unicode() >> 8));
    }
    wide.push_back(0);
    wide.push_back(0);
    const std::string text
        = "Windows Registry Editor Version 5.00\n\n" + Entry2 + "\n\"MSINFO\"=" + hexValue(1, wide) + "\n";
    // Unlike storeOf, this file uses the version-5 header, so hex(1) is decoded from UTF-16 into
    // UTF-8.
    store.emplace(about::StoreFile::parse(std::vector<unsigned char>(text.begin(), text.end())));
    box.emplace(about::AboutServices{messages, *store, programs, program});
    box->startSystemInformation();
    ASSERT_EQ(programs.started.size(), 1u);
    EXPECT_EQ(programs.started[0].first, tools + "\\MSINFO32.EXE") << "the folder's accents as UTF-8";
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(SysInfoTest, EntryOneTooLongFallsBackToEntryTwo)
{
    const std::string tools = toolFolder();
    // 1025 bytes is past the 1024-byte limit, so Entry1 is not read and the box falls back to
    // Entry2's folder.
    about::AboutBox& box = aboutOver(Entry1 + "\n\"PATH\"=" + hexValue(1, repeated(1025, 'x', true)) + "\n" + Entry2
                                     + "\n\"MSINFO\"=\"" + tools + "\"\n");
    box.startSystemInformation();
    ASSERT_EQ(programs.started.size(), 1u);
    EXPECT_EQ(programs.started[0].first, tools + "\\MSINFO32.EXE");
}

struct MessageCase {
    const char* name;
    // Builds the store's body; it gets the test so it can make folders in its directory.
    std::function<std::string(SysInfoTest&)> body;
};

const MessageCase messageCases[] = {
    {"NeitherEntry", [](SysInfoTest&) { return std::string(); }},
    {"EntryTwoFolderWithoutTheTool",
     [](SysInfoTest& t) {
         // The folder exists but holds no tool file.
         std::filesystem::create_directories(t.path("empty"));
         return Entry2 + "\n\"MSINFO\"=\"" + t.path("empty").string() + "\"\n";
     }},
    {"EntryTwoToolIsAFolder",
     [](SysInfoTest& t) {
         // A folder bearing the tool's name does not count as the tool.
         std::filesystem::create_directories(t.path("odd/MSINFO32.EXE"));
         return Entry2 + "\n\"MSINFO\"=\"" + t.path("odd").string() + "\"\n";
     }},
    {"EntryOneOfNoBytesAndEntryTwoNotTried",
     [](SysInfoTest& t) {
         // Entry1 of no bytes makes storeText throw, as tested above; the box gives the message,
         // and Entry2's tool folder goes unused.
         return Entry1 + "\n\"PATH\"=hex(1):\n" + Entry2 + "\n\"MSINFO\"=\"" + t.toolFolder() + "\"\n";
     }},
    {"EntryOneOfAnotherTypeLeavesAnEmptyPath",
     [](SysInfoTest&) {
         // A hex(2) value gives an empty text, so the box tries the empty path and then gives the
         // message.
         return Entry1 + "\n\"PATH\"=" + hexValue(2, {'a', 0, 0, 0}) + "\n";
     }},
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.name;
}

class SysInfoMessages : public SysInfoTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(SysInfoMessages, SayTheToolIsNotAvailable)
{
    about::AboutBox& box = aboutOver(GetParam().body(*this));
    box.startSystemInformation();
    expectTheMessage();
    // Any start attempt must be with the empty path; only the another-type case makes one.
    for (const auto& [path, style] : programs.started)
        EXPECT_TRUE(path.empty()) << "only the empty path was tried: " << path;
}

INSTANTIATE_TEST_SUITE_P(Store, SysInfoMessages, ::testing::ValuesIn(messageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
