// SPDX-License-Identifier: GPL-3.0-or-later
// The crossings between the register's UTF-8 bytes and the windows' texts.
#include <gtest/gtest.h>

#include "platform/text.h"

using namespace karvel::platform;

namespace {

// A name from outside, as a message shows it: nothing in it can start a
// line, hide a part of the message or turn its writing direction.
TEST(DisplayTextTest, ControlCharactersAreShownNotObeyed)
{
    const struct {
        const char* what;
        QString text;
        QString shown;
    } cases[] = {
        {"plain, accents and all", QStringLiteral("site (Anne's conflicted copy).mdb é€"),
         QStringLiteral("site (Anne's conflicted copy).mdb é€")},
        {"line breaks and a tab", QStringLiteral("a\nb\r\nc\td"), QStringLiteral("a␊b␍␊c␉d")},
        {"NUL, escape and DEL", QString::fromUtf8("a\0b\x1b[31m\x7f", 9), QStringLiteral("a␀b␛[31m␡")},
        {"a C1 control", QStringLiteral("a\u0085b"), QStringLiteral("a<U+0085>b")},
        {"Unicode line and paragraph separators", QStringLiteral("a\u2028b\u2029c"),
         QStringLiteral("a<U+2028>b<U+2029>c")},
        {"a right-to-left override", QStringLiteral("fdp.\u202Eexe"), QStringLiteral("fdp.<U+202E>exe")},
        {"an invisible tag beyond the first plane", QString::fromUcs4(U"a\U000E0041b", 3),
         QStringLiteral("a<U+E0041>b")},
        {"a character beyond the first plane", QString::fromUcs4(U"a\U0001F98Ab", 3),
         QString::fromUcs4(U"a\U0001F98Ab", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayText(c.text), c.shown) << c.what;
    EXPECT_EQ(displayPath("/tmp/x\ny.mdb"), QStringLiteral("/tmp/x␊y.mdb"));
}

// Every character of every length across every place where a reader in
// pieces of 64 KiB would cut, and what is not UTF-8 at those places too.
TEST(IsUtf8Test, HoldsAcrossEveryBoundaryAndRefusesWhatIsNotUtf8)
{
    const struct {
        const char* what;
        std::string bytes;
        bool utf8;
    } characters[] = {
        {"é, two bytes", "\xC3\xA9", true},
        {"€, three bytes", "\xE2\x82\xAC", true},
        {"🦊, four bytes", "\xF0\x9F\xA6\x8A", true},
        {"a lone continuation byte", "\xA9", false},
        {"a sequence cut short", "\xE2\x82", false},
        {"an overlong slash", "\xC0\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const std::size_t boundary : {std::size_t{1} << 16, std::size_t{2} << 16}) {
        for (const auto& c : characters) {
            for (std::size_t before = 1; before < c.bytes.size() + 1; ++before) {
                // The character starts `before` bytes ahead of the boundary.
                std::string text(boundary - before, 'a');
                text += c.bytes;
                text += "fin";
                EXPECT_EQ(isUtf8(text), c.utf8) << c.what << ", " << before << " before " << boundary;
            }
            // Cut at the very end.
            std::string cut(boundary - 1, 'a');
            cut += c.bytes.substr(0, 1);
            EXPECT_EQ(isUtf8(cut), c.utf8 && c.bytes.size() == 1) << c.what << " cut at the end";
        }
    }
    EXPECT_TRUE(isUtf8(std::string_view("a\0b", 3))) << "NUL is UTF-8";
}

} // namespace
