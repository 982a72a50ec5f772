// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "about/store_file.h"

using namespace karvel::about;

namespace {

// The string's bytes as they are, with no byte order mark; used for UTF-8 and REGEDIT4 texts.
std::vector<unsigned char> utf8(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<unsigned char> utf16le(const std::u16string& text)
{
    // FF FE is the UTF-16LE byte order mark. Each unit follows low byte first, so 'A' (0x0041)
    // becomes 41 00.
    std::vector<unsigned char> bytes = {0xFF, 0xFE};
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

// A value under HKEY_LOCAL_MACHINE, as the store files it.
const StoreFile::Value* valueIn(const StoreFile& store, const std::string& key, const std::string& name)
{
    // The lookup uses lower-case names under the spelled-out root, the form in which these tests
    // expect the store to file its keys.
    const auto found = store.keys.find("hkey_local_machine\\" + key);
    if (found == store.keys.end())
        return nullptr;
    const auto value = found->second.find(name);
    return value == found->second.end() ? nullptr : &value->second;
}

TEST(StoreFileTest, ReadsEveryKindOfValueAsRegeditWritesThem)
{
    const auto store = StoreFile::parse(utf8("Windows Registry Editor Version 5.00\r\n"
                                             "\r\n"
                                             "; a comment\r\n"
                                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Tool]\r\n"
                                             "\"Text\"=\"C:\\\\Tools\\\\a \\\"b\\\"\"\r\n"
                                             "\"Number\"=dword:00001005\r\n"
                                             "\"Bytes\"=hex:01,02,\\\r\n"
                                             "  ff\r\n"
                                             "\"Expand\"=hex(2):25,00,41,00,00,00\r\n"
                                             "@=\"default\"\r\n"));
    const auto* text = valueIn(store, "software\\vendor\\tool", "text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, StoreFile::Kind::Text);
    // Doubled backslashes and escaped quotes are unescaped, and a NUL is added. The 14 characters
    // of C:\Tools\a "b" plus the NUL make 15.
    EXPECT_EQ(std::string(text->data.begin(), text->data.end()), std::string("C:\\Tools\\a \"b\"\0", 15));
    const auto* number = valueIn(store, "software\\vendor\\tool", "number");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->kind, StoreFile::Kind::Number);
    // dword:00001005 is stored little-endian as 05 10 00 00.
    EXPECT_EQ(number->data, (std::vector<unsigned char>{0x05, 0x10, 0x00, 0x00}));
    const auto* bytes = valueIn(store, "software\\vendor\\tool", "bytes");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->kind, StoreFile::Kind::Bytes);
    // The trailing backslash continues the hex list on the next line, so ff joins 01,02.
    EXPECT_EQ(bytes->data, (std::vector<unsigned char>{0x01, 0x02, 0xff}));
    const auto* expand = valueIn(store, "software\\vendor\\tool", "expand");
    ASSERT_TRUE(expand);
    EXPECT_EQ(expand->kind, StoreFile::Kind::ExpandableText);
    EXPECT_EQ(expand->data, (std::vector<unsigned char>{'%', 'A', 0})) << "UTF-16LE in a version-5 export";
    // The @ line is the key's default value, filed under the empty name.
    ASSERT_TRUE(valueIn(store, "software\\vendor\\tool", ""));
}

TEST(StoreFileTest, Utf16WithItsByteOrderMarkAndRegedit4)
{
    const auto wide = StoreFile::parse(utf16le(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                               u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Café]\r\n\"Nom\"=\"été\"\r\n"));
    const auto* value = valueIn(wide, "software\\café", "nom");
    ASSERT_TRUE(value);
    // The UTF-16 text comes out as UTF-8 with a NUL: "été" takes 5 bytes, plus the terminator
    // makes 6.
    EXPECT_EQ(std::string(value->data.begin(), value->data.end()), std::string("été\0", 6));

    // A REGEDIT4 header with bare \n line ends is accepted too.
    const auto old = StoreFile::parse(utf8("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n\"A\"=\"b\"\n"));
    EXPECT_TRUE(valueIn(old, "software\\x", "a"));
}

// Texts written as hexadecimal bytes: UTF-16LE in a version-5 export, handed
// over narrow (UTF-8); the narrow code page's own bytes in a REGEDIT4 one.
struct HexTextCase {
    const char* name;
    const char* header;
    const char* value; // after the = sign
    std::vector<unsigned char> data; // what the store hands over; empty: the file is refused
};

// Prints just the case's name, so gtest reports the case instead of dumping its bytes.
void PrintTo(const HexTextCase& c, std::ostream* out)
{
    *out << c.name;
}

// In a version-5 export, hex(1), hex(2) and hex(7) are read as UTF-16LE and converted, while
// hex(3) stays raw. In a REGEDIT4 export hex text stays raw. Five bytes cannot be whole UTF-16
// units, so that file is refused.
const HexTextCase hexTextCases[] = {
    {"Version5TextIsUtf16",
     "Windows Registry Editor Version 5.00",
     "hex(1):2f,00,62,00,69,00,6e,00,00,00",
     {'/', 'b', 'i', 'n', 0}},
    {"Version5AccentsBecomeUtf8",
     "Windows Registry Editor Version 5.00",
     "hex(1):e9,00,74,00,e9,00,00,00",
     {0xC3, 0xA9, 't', 0xC3, 0xA9, 0}},
    {"Version5ExpandableText",
     "Windows Registry Editor Version 5.00",
     "hex(2):25,00,41,00,25,00,00,00",
     {'%', 'A', '%', 0}},
    {"Version5SeveralTexts",
     "Windows Registry Editor Version 5.00",
     "hex(7):61,00,00,00,62,00,00,00,00,00",
     {'a', 0, 'b', 0, 0}},
    {"Version5OddByteCountIsRefused", "Windows Registry Editor Version 5.00", "hex(1):61,00,62", {}},
    {"Version5BinaryStaysBytes", "Windows Registry Editor Version 5.00", "hex(3):61,00,62", {'a', 0, 'b'}},
    {"Regedit4TextStaysBytes", "REGEDIT4", "hex(1):2f,62,69,6e,00", {'/', 'b', 'i', 'n', 0}},
};

class HexTexts : public ::testing::TestWithParam<HexTextCase> {};

TEST_P(HexTexts, AreDecodedAsTheExportWroteThem)
{
    const HexTextCase& c = GetParam();
    const auto store = StoreFile::parse(
        utf8(std::string(c.header) + "\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n\"V\"=" + c.value + "\n"));
    const auto* value = valueIn(store, "software\\x", "v");
    // A refused case expects no value at all, not an empty one.
    if (c.data.empty()) {
        EXPECT_FALSE(value);
        return;
    }
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, c.data);
}

// Each case's name becomes the test's suffix, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Registry, HexTexts, ::testing::ValuesIn(hexTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreFileTest, AnythingMalformedGivesAnEmptyStore)
{
    const std::string head = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n";
    // Every text here starts with a valid header and key before its bad line, yet the store must
    // come out empty. One malformed line drops the whole file, not just that value.
    for (const std::string& text : {
             std::string(""),
             std::string("not a registry export\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"b\"\n"),
             head + "\"a\"=\"unterminated\n",
             head + "\"a\"=dword:123\n",
             head + "\"a\"=dword:zzzzzzzz\n",
             head + "\"a\"=hex:1,2\n",
             head + "\"a\"=hex(:00\n",
             head + "\"a\"=nonsense\n",
             head + "[HKEY_NOWHERE\\X]\n",
             head + "[HKEY_LOCAL_MACHINE\\unclosed\n",
             std::string("Windows Registry Editor Version 5.00\n\"a\"=\"outside any key\"\n"),
         }) {
        EXPECT_TRUE(StoreFile::parse(utf8(text)).keys.empty()) << text;
    }
    // The byte order mark is followed by 0xD800, a lone high surrogate, and a stray odd byte.
    // Undecodable UTF-16 also yields an empty store.
    EXPECT_TRUE(StoreFile::parse(std::vector<unsigned char>{0xFF, 0xFE, 0x00, 0xD8, 0x41}).keys.empty());
    // A file that cannot be read gives an empty store rather than an exception.
    EXPECT_TRUE(StoreFile::load("/nonexistent/registry.reg").keys.empty());
}

TEST(StoreFileTest, FindsKeysAndValuesWithoutRegardToCaseTheRootSpelledOutOrNot)
{
    const StoreInMemory store(StoreFile::parse(utf8("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Tool]\n"
                                                    "\"Path\"=\"/usr/bin/tool\"\n")));
    // Both the spelled-out root and the hklm abbreviation, in any case, reach the same key; value
    // names ignore case too.
    for (const char* key : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\TOOL", "hklm\\software\\tool"}) {
        const auto value = store.value(key, "PATH");
        ASSERT_TRUE(value) << key;
        // "/usr/bin/tool" has 13 characters, and the terminator makes 14.
        EXPECT_EQ(value->data.size(), 14u) << "with its ending NUL";
    }
    EXPECT_FALSE(store.value("HKEY_LOCAL_MACHINE\\Software\\Tool", "Other"));
    // The same path under another root or an unknown root is not found.
    EXPECT_FALSE(store.value("HKEY_CURRENT_USER\\Software\\Tool", "Path"));
    EXPECT_FALSE(store.value("NOWHERE\\Software\\Tool", "Path"));
}

} // namespace
