// SPDX-License-Identifier: GPL-3.0-or-later
// The active window as openbox keeps it: read, and changed on request.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QWidget>

#include <xcb/xcb.h>

#include "platform/x11/display_connection.h"
#include "typing_fixture.h"

using namespace karvel;
using namespace karvel::testing;
using platform::Activation;

namespace {

// Asks the separate xprop program, so the fixture's reading is checked by another reader. The
// first "0x" number is parsed as hex, and 0 is returned when none is printed.
unsigned long activeByXprop()
{
    const std::string out = run("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null");
    const auto at = out.find("0x");
    return at == std::string::npos ? 0 : std::stoul(out.substr(at), nullptr, 16);
}

using ActiveWindowX11Test = TypingX11Test;

TEST_F(ActiveWindowX11Test, TheActiveWindowIsReadWithItsTitleAndProcess)
{
    // The title mixes an accent, a CJK character and a symbol, so it checks that _NET_WM_NAME is
    // read as UTF-8.
    const std::string title = "Cible é 中 ✓";
    TypingTarget target(title);
    const auto seen = waitUntilActive(target);
    ASSERT_TRUE(seen) << "waited for the program's window, saw " << activeSaid();
    EXPECT_EQ(seen->title, title);
    EXPECT_EQ(seen->id, activeByXprop()) << "xprop says another window is active";
    // The target window belongs to another process.
    EXPECT_FALSE(platform::ownedByThisProcess(*seen));

    // A window that gives only WM_NAME, in Latin-1 as ICCCM's STRING.
    platform::DisplayConnection display;
    // With _NET_WM_NAME removed, only WM_NAME is left. It is written as the single byte \xea,
    // which the expected title shows as ê.
    xcb_delete_property(display.get(), seen->id, display.atom("_NET_WM_NAME"));
    const char latin1[] = "Fen\xeatre";
    xcb_change_property(display.get(), XCB_PROP_MODE_REPLACE, seen->id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::strlen(latin1), latin1);
    // Asking for the focus and waiting for the reply is a round trip. When it returns, the server
    // has carried out the property changes above, so current() sees them. The reply is only freed.
    std::free(xcb_get_input_focus_reply(display.get(), xcb_get_input_focus(display.get()), nullptr));
    const auto named = active->current();
    ASSERT_TRUE(named);
    EXPECT_EQ(named->title, "Fenêtre");

    // This process's own window is told apart.
    QWidget own;
    own.setWindowTitle(QStringLiteral("la fenêtre du test"));
    own.show();
    // The test's own window is shown and activated. Up to 10 s are allowed for the window manager
    // to make it active.
    own.activateWindow();
    std::optional<platform::WindowFacts> now;
    EXPECT_TRUE(eventually(
        [&] {
            now = active->current();
            return now && now->id == own.winId();
        },
        10000))
        << "waited for the test's own window, saw " << activeSaid();
    EXPECT_TRUE(now && platform::ownedByThisProcess(*now)) << activeSaid();
}

TEST_F(ActiveWindowX11Test, AWindowIsActivatedAndWaitedFor)
{
    TypingTarget first("la première");
    const auto firstWindow = waitUntilActive(first);
    ASSERT_TRUE(firstWindow) << "active: " << activeSaid();
    TypingTarget second("la seconde");
    const auto secondWindow = waitUntilActive(second);
    ASSERT_TRUE(secondWindow) << "active: " << activeSaid();

    // Each activation must report Active, and xprop must then agree on which window is active.
    EXPECT_EQ(active->activate(firstWindow->id, std::chrono::seconds(5)), Activation::Active);
    EXPECT_EQ(activeByXprop(), firstWindow->id);
    EXPECT_EQ(active->activate(secondWindow->id, std::chrono::seconds(5)), Activation::Active);
    EXPECT_EQ(activeByXprop(), secondWindow->id);
}

TEST_F(ActiveWindowX11Test, AWindowThatCannotBeActivatedCostsTheTimeGivenAtMost)
{
    // No window has this id here, so activation reports NoSuchWindow.
    EXPECT_EQ(active->activate(0x7fffff0, std::chrono::seconds(2)), Activation::NoSuchWindow);

    // Never mapped: the window manager has nothing to activate.
    platform::DisplayConnection display;
    // The window is created but never mapped.
    const xcb_window_t hidden = xcb_generate_id(display.get());
    xcb_create_window(display.get(), XCB_COPY_FROM_PARENT, hidden, display.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Same round trip, so the window exists on the server before activate() is timed.
    std::free(xcb_get_input_focus_reply(display.get(), xcb_get_input_focus(display.get()), nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(active->activate(hidden, std::chrono::milliseconds(700)), Activation::TimedOut);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The full 700 ms must be spent waiting, with less than one extra second allowed beyond it.
    EXPECT_GE(waited, std::chrono::milliseconds(700));
    EXPECT_LT(waited, std::chrono::milliseconds(1700)) << "waited longer than it was given";
}

} // namespace
