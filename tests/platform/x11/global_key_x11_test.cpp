// SPDX-License-Identifier: GPL-3.0-or-later
// A key combination taken from the whole desktop, pressed for real through
// the X server.
#include <string>

#include <QTest>

#include "platform/x11/x11_global_key.h"
#include "typing_fixture.h"

using namespace karvel;
using namespace karvel::testing;
using platform::GrabResult;
using platform::KeyCombination;

namespace {

using GlobalKeyX11Test = TypingX11Test;

// Presses keys for real through xdotool. Its error output goes to stdout and is ignored here.
void press(const std::string& keys)
{
    run("xdotool key " + keys + " 2>&1");
}

TEST_F(GlobalKeyX11Test, EachPressCallsBackWhateverTheLocks)
{
    platform::X11GlobalKey key;
    int calls = 0;
    // The presses of ctrl+alt+a below must count as the combination grabbed here.
    ASSERT_EQ(key.grab(platform::defaultGlobalKey(), [&] { ++calls; }), GrabResult::Grabbed);
    int expected = 0;
    // The first press has no lock, then one with Caps on, then with Num added, then with Caps off
    // again. Each press must bring exactly one more call.
    for (const char* lock : {"", "Caps_Lock", "Num_Lock", "Caps_Lock"}) {
        if (*lock)
            press(lock);
        press("ctrl+alt+a");
        ++expected;
        EXPECT_TRUE(eventually([&] { return calls == expected; }))
            << "after a press with " << lock << " toggled, " << calls << " calls; " << expected << " waited for";
    }
    // Num_Lock goes back off, so the presses below carry no lock.
    press("Num_Lock");
    // Neither the key alone nor with other modifiers.
    press("a ctrl+a alt+a ctrl+shift+alt+a");
    QTest::qWait(500);
    EXPECT_EQ(calls, expected);
}

TEST_F(GlobalKeyX11Test, TheKeyOfTheLayoutInUseIsTaken)
{
    // setxkbmap prints nothing when it succeeds in switching to the French layout.
    ASSERT_EQ(run("setxkbmap fr 2>&1"), "");
    platform::X11GlobalKey key;
    int calls = 0;
    ASSERT_EQ(key.grab(platform::defaultGlobalKey(), [&] { ++calls; }), GrabResult::Grabbed);
    // Where the US layout has its Q.
    press("ctrl+alt+q");
    QTest::qWait(500);
    EXPECT_EQ(calls, 0);
    press("ctrl+alt+a");
    EXPECT_TRUE(eventually([&] { return calls == 1; })) << calls << " calls";
}

TEST_F(GlobalKeyX11Test, AKeyAnotherProgramHoldsIsTaken)
{
    // Kept in a unique_ptr so the holder can be destroyed partway through the test.
    auto first = std::make_unique<platform::X11GlobalKey>();
    int firstCalls = 0;
    ASSERT_EQ(first->grab(platform::defaultGlobalKey(), [&] { ++firstCalls; }), GrabResult::Grabbed);
    platform::X11GlobalKey second;
    int secondCalls = 0;
    // While the first holder keeps the key, a second grab gets Taken and is never called.
    EXPECT_EQ(second.grab(platform::defaultGlobalKey(), [&] { ++secondCalls; }), GrabResult::Taken);
    press("ctrl+alt+a");
    EXPECT_TRUE(eventually([&] { return firstCalls == 1; })) << "the first holder lost its key";
    EXPECT_EQ(secondCalls, 0);

    // Gone, it gives the key back.
    first.reset();
    EXPECT_EQ(second.grab(platform::defaultGlobalKey(), [&] { ++secondCalls; }), GrabResult::Grabbed);
    press("ctrl+alt+a");
    EXPECT_TRUE(eventually([&] { return secondCalls == 1; }));
}

TEST_F(GlobalKeyX11Test, AKeyTheLayoutLacksIsSaid)
{
    platform::X11GlobalKey key;
    // The combination parses, but no key of the layout in use gives Ω, so grab reports NoSuchKey.
    const auto omega = KeyCombination::parse("Ctrl+Alt+Ω");
    ASSERT_TRUE(omega);
    EXPECT_EQ(key.grab(*omega, [] {}), GrabResult::NoSuchKey);
}

} // namespace
