// SPDX-License-Identifier: GPL-3.0-or-later
// What auto-type types for a record: the line of its notes that asks for a
// sequence, and the sequence read into items, or refused with the part at
// fault named.
#include <gtest/gtest.h>

#include "site_register/typing_sequence.h"

using namespace karvel;
using namespace std::chrono_literals;

namespace {

using Kind = SequenceItem::Kind;
using Items = std::vector<SequenceItem>;
using Problem = TypingSequenceError::Problem;

// Tests parseTypingSequence, which reads a sequence into items, and typingSequenceIn, which finds
// the line of a record's notes that gives a sequence. It also tests typingSequenceOf, which joins
// the two and otherwise uses DefaultTypingSequence. The helpers text, key and pause build the
// expected items, value-initialising the fields a kind does not use. Accepted cases show
// placeholder names read without regard to case and delays from 0 to 10000 ms. Refused cases check
// both the problem and the exact part of the sequence the error names.
SequenceItem text(const char* utf8)
{
    return {Kind::Text, utf8, {}};
}
SequenceItem key(Kind kind)
{
    return {kind, {}, {}};
}
SequenceItem pause(std::chrono::milliseconds delay)
{
    return {Kind::Delay, {}, delay};
}

TEST(TypingSequenceTest, ReadsEachPlaceholderDelaysAndPlainText)
{
    const struct {
        const char* sequence;
        Items items;
    } cases[] = {
        {"{USERNAME}{TAB}{PASSWORD}{ENTER}",
         {key(Kind::UserName), key(Kind::Tab), key(Kind::Password), key(Kind::Enter)}},
        {"{username}{Tab}{password}{enter}{totp}",
         {key(Kind::UserName), key(Kind::Tab), key(Kind::Password), key(Kind::Enter), key(Kind::OneTimeCode)}},
        {"{USERNAME}{ENTER}{DELAY 1500}{PASSWORD}{ENTER}",
         {key(Kind::UserName), key(Kind::Enter), pause(1500ms), key(Kind::Password), key(Kind::Enter)}},
        {"{DELAY 0}{DELAY 10000}{delay  250 }", {pause(0ms), pause(10000ms), pause(250ms)}},
        {"{TOTP}", {key(Kind::OneTimeCode)}},
        // Plain text as written, spaces and accents kept, one text between
        // two placeholders.
        {"client n° 4 {TAB}{USERNAME} à l'été{ENTER}",
         {text("client n° 4 "), key(Kind::Tab), key(Kind::UserName), text(" à l'été"), key(Kind::Enter)}},
        {"sans accolades", {text("sans accolades")}},
    };
    // The whole item list is compared, so order and count matter: {DELAY 0}{DELAY 10000}{delay
    // 250 } gives three delays, with lower case and spaces around the number allowed.
    for (const auto& c : cases)
        EXPECT_EQ(parseTypingSequence(c.sequence), c.items) << c.sequence;
}

TEST(TypingSequenceTest, RefusesWhatItCannotTypeNamingThePartAtFault)
{
    // A delay is refused when its number is missing, above 10000, negative, not a whole number or
    // too large to read; {DELAYED} is an unknown placeholder instead, not a bad delay.
    const struct {
        const char* sequence;
        Problem problem;
        const char* part;
    } cases[] = {
        {"{USERNAME}{TAB}{MOTDEPASSE}{ENTER}", Problem::UnknownPlaceholder, "{MOTDEPASSE}"},
        {"{USER NAME}", Problem::UnknownPlaceholder, "{USER NAME}"},
        {"{}", Problem::UnknownPlaceholder, "{}"},
        {"{DELAYED}", Problem::UnknownPlaceholder, "{DELAYED}"},
        {"{DELAY}", Problem::BadDelay, "{DELAY}"},
        {"{DELAY 10001}", Problem::BadDelay, "{DELAY 10001}"},
        {"{DELAY -5}", Problem::BadDelay, "{DELAY -5}"},
        {"{DELAY 1,5}", Problem::BadDelay, "{DELAY 1,5}"},
        {"{DELAY 99999999999999999999}", Problem::BadDelay, "{DELAY 99999999999999999999}"},
        {"{USERNAME", Problem::UnclosedBrace, "{USERNAME"},
        {"{USERNAME{TAB}", Problem::UnclosedBrace, "{USERNAME"},
        {"{TAB}}", Problem::StrayClosingBrace, "}"},
        {"mot}", Problem::StrayClosingBrace, "}"},
        {"", Problem::Empty, ""},
    };
    // An unclosed brace names the text from that brace up to the next one, so {USERNAME{TAB}
    // reports {USERNAME; a stray closing brace names only the brace.
    for (const auto& c : cases) {
        try {
            parseTypingSequence(c.sequence);
            ADD_FAILURE() << c.sequence << " was taken";
        } catch (const TypingSequenceError& error) {
            EXPECT_EQ(error.problem(), c.problem) << c.sequence;
            EXPECT_EQ(error.part(), c.part) << c.sequence;
        }
    }
}

TEST(TypingSequenceTest, TheNotesLineReplacesTheDefault)
{
    // The label must start its line, after any spaces, in any case, followed by a colon with a
    // space, one of the other spaces shown, or nothing before it. The rest of the line, trimmed of
    // spaces, tabs and a trailing carriage return, is the sequence. Notes with no such line give
    // nullopt.
    const struct {
        const char* notes;
        std::optional<std::string_view> sequence;
    } cases[] = {
        {"", std::nullopt},
        {"compte joint\nTOTP : GEZDGNBV", std::nullopt},
        {"Saisie automatique : {USERNAME}{ENTER}", "{USERNAME}{ENTER}"},
        {"première ligne\r\n  saisie AUTOMATIQUE: {PASSWORD}{ENTER}  \r\nfin", "{PASSWORD}{ENTER}"},
        {"Saisie automatique\xc2\xa0: {TAB}", "{TAB}"}, // a no-break space before the colon
        {"Saisie automatique\xe2\x80\xaf:\t{TAB}", "{TAB}"},
        {"Saisie automatique :", ""}, // found, and refused as empty when read
        {"La saisie automatique : {TAB}", std::nullopt}, // the label starts its line
        {"Saisie automatiquement : {TAB}", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typingSequenceIn(c.notes), c.sequence) << c.notes;

    // Without the label the default sequence applies; with it, a sequence that does not parse
    // throws instead of falling back to the default.
    EXPECT_EQ(typingSequenceOf("rien de spécial"), parseTypingSequence(DefaultTypingSequence));
    EXPECT_EQ(typingSequenceOf("Saisie automatique : {PASSWORD}"), Items{key(Kind::Password)});
    EXPECT_THROW(typingSequenceOf("Saisie automatique : {NOM}"), TypingSequenceError);
}

} // namespace
