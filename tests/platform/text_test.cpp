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

} // namespace
