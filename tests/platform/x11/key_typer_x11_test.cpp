// SPDX-License-Identifier: GPL-3.0-or-later
// Keys typed through XTest into a program of the tests' own, as a user's
// keyboard would send them, under French, German and US layouts.
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "platform/x11/x11_key_typer.h"
#include "typing_fixture.h"

using namespace karvel;
using namespace karvel::testing;
using platform::TypingResult;
using platform::TypingStep;

namespace {

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which for valid UTF-8 is the
// number of code points. For example "é" is two bytes and counts 1.
std::size_t codePoints(const std::string& utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

// The check passed to type() when a test does not vary it: the target is taken to still be the one
// to type into before every step.
bool always()
{
    return true;
}

class KeyTyperX11Test : public TypingX11Test {
protected:
    void SetUp() override
    {
        TypingX11Test::SetUp();
        // When the base SetUp skipped (no X session) or failed, the test body does not run, so
        // target and typer may stay empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        target.emplace("cible de la saisie");
        // Waits until the target has written a new "active" line as well as being the active
        // window, because keys sent before that may arrive before its field takes them.
        ASSERT_TRUE(waitUntilActive(*target)) << "the target never became active; active: " << activeSaid();
        typer.emplace();
    }

    // Types the text and Enter into the first field; what arrived there.
    std::string typeAndRead(const std::string& text)
    {
        const std::array steps{TypingStep::text(text), TypingStep::enter()};
        // The Enter step makes the target write its "typed" line with both fields in hex, which is
        // why callers compare against hexOf.
        const TypingResult result = typer->type(steps, always);
        EXPECT_EQ(result.outcome, TypingResult::Outcome::Typed);
        const auto typed = target->nextTyped();
        // A missing line yields text containing parentheses, which cannot equal any hex, so the
        // expectation fails and shows what the target said.
        return typed ? typed->first : "(nothing came; the program said:" + target->said() + ")";
    }

    std::optional<TypingTarget> target;
    std::optional<platform::X11KeyTyper> typer;
};

struct Typed {
    const char* what;
    std::string text;
};

// One static list, so the 64-code-point check and the typing loop read the same values. The groups
// go from keys every layout has to characters that need AltGr or dead keys, and to characters with
// no key on these layouts, which still have to arrive as themselves.
const std::vector<Typed>& typedUnderEachLayout()
{
    static const std::vector<Typed> values{
        {"ASCII letters and digits", "AZERTYazertyQWERTZqwertz0123456789"},
        {"ASCII punctuation", R"( !"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)"},
        {"accented letters", "éèàùçÉÈÀÙÇäöüÄÖÜ"},
        {"AltGr characters", "@#{}[]|\\€~µ²"},
        {"dead-key characters", "êñâôûëïÿÊÑ^`´¨õ"},
        {"characters with no key", "ßΩłő中文Ж😀"},
        {"a 64-character password", "Kp9$é€ß{Ω}ñ@q#Z~ł中^w`1Ä|x\\ö\"y'A]zê[&Ж<m>%ç!0=?_;:,.+*-/()ÿ2Bő😀 d"},
    };
    return values;
}

class UnderLayoutX11Test : public KeyTyperX11Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnderLayoutX11Test, EachCharacterArrivesAsItselfAndTheMapIsGivenBack)
{
    const std::string layout = GetParam();
    // setxkbmap has its error output merged in and prints nothing on success, so any output means
    // the layout was not set.
    ASSERT_EQ(run("setxkbmap " + layout + " 2>&1"), "");
    ASSERT_EQ(codePoints(typedUnderEachLayout().back().text), 64U);
    for (const Typed& value : typedUnderEachLayout()) {
        // The map is read before each value and compared afterwards, through both xmodmap and
        // xkbcomp. Typing characters the layout lacks must leave the keyboard map exactly as it
        // was found.
        const std::string before = keyboardMap();
        EXPECT_EQ(typeAndRead(value.text), hexOf(value.text)) << value.what << " typed under " << layout;
        EXPECT_TRUE(keyboardMap() == before) << value.what << " under " << layout << ": the keyboard map changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, UnderLayoutX11Test, ::testing::Values("fr", "de", "us"));

TEST_F(KeyTyperX11Test, ALoginFillsBothFieldsAndIsSent)
{
    ASSERT_EQ(run("setxkbmap fr 2>&1"), "");
    const std::string name = "prénom.nom@exemple.fr";
    const std::string password = "Ω€ß{x}ñ";
    const std::array steps{TypingStep::text(name), TypingStep::tab(), TypingStep::text(password), TypingStep::enter()};
    int asked = 0;
    // The check counts its calls and never fails, so `asked` ends equal to the number of steps,
    // four.
    const TypingResult result = typer->type(steps, [&] { return ++asked > 0; });
    EXPECT_EQ(result.outcome, TypingResult::Outcome::Typed);
    EXPECT_EQ(result.stepsTyped, 4U);
    EXPECT_EQ(asked, 4) << "the check is asked before each step";
    const auto typed = target->nextTyped();
    ASSERT_TRUE(typed) << "no Enter came; the program said:" << target->said();
    EXPECT_EQ(typed->first, hexOf(name));
    EXPECT_EQ(typed->second, hexOf(password));
}

// Ctrl and Alt still down from the key that called for the typing, or any
// other modifier: nothing is read as a shortcut, nothing changes case.
TEST_F(KeyTyperX11Test, ModifiersStillHeldAreReleasedFirst)
{
    ASSERT_EQ(run("setxkbmap fr 2>&1"), "");
    // Each modifier is pressed with xdotool before the typing. A held Shift or level-3 key would
    // change what arrives, and a held Ctrl, Alt or Super would show up as a "shortcut" line from
    // the target.
    for (const char* held : {"ctrl", "alt", "shift", "super", "ISO_Level3_Shift", "ctrl+alt"}) {
        run(std::string("xdotool keydown ") + held + " 2>&1");
        EXPECT_EQ(typeAndRead("aqé@ß"), hexOf("aqé@ß")) << "typed with " << held << " held";
        EXPECT_FALSE(target->saidShortcut()) << "typed with " << held << " held:" << target->said();
        // Released even when an expectation above failed, since EXPECT does not end the loop, so
        // the next modifier is tried alone.
        run(std::string("xdotool keyup ") + held + " 2>&1");
    }
}

TEST_F(KeyTyperX11Test, CapsLockChangesNothingAndStaysOn)
{
    ASSERT_EQ(run("setxkbmap fr 2>&1"), "");
    run("xdotool key Caps_Lock");
    // Makes sure Caps Lock is really on before typing, because with it off the comparison would
    // prove nothing.
    ASSERT_NE(run("xset q").find("Caps Lock:   on"), std::string::npos) << run("xset q");
    const std::string text = "azAZéÉ€ñŁł";
    EXPECT_EQ(typeAndRead(text), hexOf(text));
    EXPECT_NE(run("xset q").find("Caps Lock:   on"), std::string::npos) << "Caps Lock is off after the typing";
    // Turned off again, so tests that run afterwards start with Caps Lock off.
    run("xdotool key Caps_Lock");
}

// The caller's check fails before the password: neither it nor Enter is
// typed, and the name typed before it stays where it went.
TEST_F(KeyTyperX11Test, ACheckThatFailsStopsBeforeTheNextStep)
{
    const std::array steps{TypingStep::text("nom"), TypingStep::tab(), TypingStep::text("secret"), TypingStep::enter()};
    int asked = 0;
    // The check passes on its first two calls and fails on the third, which is asked before the
    // third step. So stepsTyped is 2 (the name and the Tab) and the outcome is TargetLost.
    const TypingResult result = typer->type(steps, [&] { return ++asked <= 2; });
    EXPECT_EQ(result.outcome, TypingResult::Outcome::TargetLost);
    EXPECT_EQ(result.stepsTyped, 2U);
    EXPECT_EQ(asked, 3) << "asked again after the failure";
    // A shorter wait, since no line is expected here.
    EXPECT_FALSE(target->nextTyped(1000)) << "Enter came:" << target->said();
    // Sent now, from the second field the Tab moved to: the first holds the
    // name, the second nothing.
    const std::array enter{TypingStep::enter()};
    // This Enter comes from the second field, whose returnPressed reports too, so the line shows
    // what both fields hold.
    typer->type(enter, always);
    const auto typed = target->nextTyped();
    ASSERT_TRUE(typed) << target->said();
    EXPECT_EQ(typed->first, hexOf("nom"));
    // "-" is what the target writes for an empty field.
    EXPECT_EQ(typed->second, "-") << "the password came after the failed check";
}

// The target as the caller checks it: still the active window.
TEST_F(KeyTyperX11Test, NothingIsTypedIntoAWindowThatIsNoLongerTheTarget)
{
    const pid_t first = target->pid();
    TypingTarget other("une autre fenêtre");
    ASSERT_TRUE(waitUntilActive(other)) << "active: " << activeSaid();
    // Reads the active window afresh on each call and compares its process with the first
    // target's. Once `other` is active the check fails before the first step, so nothing is typed
    // and stepsTyped is 0.
    const auto stillFirst = [&] {
        const auto now = active->current();
        return now && now->pid == first;
    };
    const std::array steps{TypingStep::text("nom"), TypingStep::enter()};
    const TypingResult result = typer->type(steps, stillFirst);
    EXPECT_EQ(result.outcome, TypingResult::Outcome::TargetLost);
    EXPECT_EQ(result.stepsTyped, 0U);
    // Both windows are watched with short waits: keys must reach neither the window now active nor
    // the original target.
    EXPECT_FALSE(other.nextTyped(1000)) << "the other window got keys:" << other.said();
    EXPECT_FALSE(target->nextTyped(500)) << target->said();
}

TEST_F(KeyTyperX11Test, ARefusedTextStopsTheTypingBeforeItsFirstKey)
{
    struct Refused {
        const char* what;
        std::string text;
        platform::UntypableReason reason;
    };
    for (const Refused& refused : std::vector<Refused>{
             {"a line end", "un\ndeux", platform::UntypableReason::ControlCharacter},
             {"bytes that are not UTF-8", "caf\xc3", platform::UntypableReason::NotUtf8},
         }) {
        // The refused text is the third step, index 2, after a text and a Tab that would have been
        // typable.
        const std::array steps{TypingStep::text("avant"), TypingStep::tab(), TypingStep::text(refused.text),
                               TypingStep::enter()};
        // The test expects type() to throw before any key is sent, so the exception names step 2
        // even though steps 0 and 1 come before it.
        try {
            typer->type(steps, always);
            ADD_FAILURE() << refused.what << " was not refused";
        } catch (const platform::UntypableText& error) {
            EXPECT_EQ(error.step(), 2U) << refused.what;
            EXPECT_EQ(error.reason(), refused.reason) << refused.what;
        }
        const std::array enter{TypingStep::enter()};
        typer->type(enter, always);
        const auto typed = target->nextTyped();
        ASSERT_TRUE(typed) << target->said();
        // Both fields empty shows that neither "avant" nor the Tab reached the target before the
        // refusal.
        EXPECT_EQ(*typed, std::make_pair(std::string("-"), std::string("-")))
            << refused.what << ": keys came before the refusal";
    }
}

} // namespace
