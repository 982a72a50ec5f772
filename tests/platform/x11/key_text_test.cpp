// SPDX-License-Identifier: GPL-3.0-or-later
// What can be typed, and the key combinations a setting writes; no X server.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/x11/key_combination.h"
#include "platform/x11/typed_text.h"

using namespace karvel::platform;

namespace {

// Each case runs whyUntypable on its text and expects nullopt when the text can be typed, or the
// reason it is refused; the label is streamed into the failure so a failing row names itself. The
// rows split into control characters (C0, DEL and a C1 control), byte sequences that do not decode
// as UTF-8, and a well-formed character for which no key symbol is found. Text from several
// Unicode planes and the empty text are both typable.
TEST(TypedTextTest, ControlCharactersAndBrokenTextAreRefused)
{
    struct Case {
        const char* what;
        std::string text;
        std::optional<UntypableReason> why;
    };
    for (const Case& c : std::vector<Case>{
             {"letters of every plane", "aé€Ω中😀", std::nullopt},
             {"the empty text", "", std::nullopt},
             {"a line end", "a\nb", UntypableReason::ControlCharacter},
             {"a carriage return", "a\rb", UntypableReason::ControlCharacter},
             {"a tab", "a\tb", UntypableReason::ControlCharacter},
             {"a NUL", std::string("a\0b", 3), UntypableReason::ControlCharacter},
             {"DEL", "a\x7f", UntypableReason::ControlCharacter},
             {"a C1 control (NEL)", "a\u0085", UntypableReason::ControlCharacter},
             {"a cut sequence", "caf\xc3", UntypableReason::NotUtf8},
             {"an overlong slash", "\xc0\xaf", UntypableReason::NotUtf8},
             {"a surrogate", "\xed\xa0\x80", UntypableReason::NotUtf8},
             {"a non-character", "\xef\xbf\xbf", UntypableReason::NoKeySymbol},
         })
        EXPECT_EQ(whyUntypable(c.text), c.why) << c.what;
}

// nextCharacter moves `at` past the bytes of the character it returns, so here the loop steps one,
// two, three and then four bytes and stops when `at` reaches text.size(). A call that did not
// advance would loop forever.
TEST(TypedTextTest, CharactersAreReadWhereTheyLie)
{
    const std::string text = "aé€😀";
    std::vector<char32_t> read;
    for (std::size_t at = 0; at < text.size();)
        read.push_back(nextCharacter(text, at));
    EXPECT_EQ(read, (std::vector<char32_t>{U'a', U'é', U'€', U'😀'}));
}

TEST(KeyCombinationTest, SettingsAreReadAndWrittenBack)
{
    struct Case {
        const char* text;
        unsigned modifiers;
        std::uint32_t keysym;
        const char* written;
    };
    using K = KeyCombination;
    // Modifier names and the key are read without regard to case, and text() writes the modifiers
    // in a fixed order and a letter key in upper case, so "alt+CONTROL+a" comes back as
    // "Ctrl+Alt+A" and "Super+Shift" as "Shift+Super". In "Ctrl++" the last '+' is the key. Named
    // keys such as space and Return keep their names.
    for (const Case& c : std::vector<Case>{
             {"Ctrl+Alt+A", K::Control | K::Alt, XKB_KEY_a, "Ctrl+Alt+A"},
             {"alt+CONTROL+a", K::Control | K::Alt, XKB_KEY_a, "Ctrl+Alt+A"},
             {"Super+Shift+F12", K::Super | K::Shift, XKB_KEY_F12, "Shift+Super+F12"},
             {"Ctrl+Alt+é", K::Control | K::Alt, XKB_KEY_eacute, "Ctrl+Alt+É"},
             {"Ctrl++", K::Control, XKB_KEY_plus, "Ctrl++"},
             {"Ctrl+space", K::Control, XKB_KEY_space, "Ctrl+space"},
             {"Alt+Return", K::Alt, XKB_KEY_Return, "Alt+Return"},
             {"F9", 0, XKB_KEY_F9, "F9"},
         }) {
        const std::optional<KeyCombination> read = KeyCombination::parse(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(read->keysym, c.keysym) << c.text;
        EXPECT_EQ(read->text(), c.written) << c.text;
        // Reading back what text() wrote must give an equal combination, so for each case the
        // written form is itself a setting that parse accepts.
        EXPECT_EQ(KeyCombination::parse(read->text()), read) << "written back: " << read->text();
    }
    EXPECT_EQ(defaultGlobalKey().text(), "Ctrl+Alt+A");
}

TEST(KeyCombinationTest, WhatIsNoCombinationIsRefused)
{
    // A key that types or moves through text (A, Return, Tab) is refused alone or with Shift
    // alone, while F9 alone is accepted above. The other rows are an empty part, a modifier with
    // no key, a repeated modifier, an unknown modifier or key name, and bytes that are not UTF-8.
    for (const char* text : {"", "Ctrl+", "Ctrl+Alt", "+A", "Ctrl+Ctrl+A", "Hyper+A", "Ctrl+Alt+NoSuchKey",
                             "Ctrl+Alt+AB", // neither a character nor a key's name
                             "A", "Shift+A", "Return", "Shift+Tab", "caf\xc3"})
        EXPECT_FALSE(KeyCombination::parse(text)) << "'" << text << "' was read";
}

} // namespace
