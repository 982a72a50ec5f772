// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the About box as a window manager sees them: the real
// windows on an X server (Xvfb) with a window manager (openbox), their frame,
// place, state and stacking read with xprop and xwininfo. Where these
// programs are missing the tests skip themselves and say why.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "app/master_password_dialog.h"
#include "app/register_opening.h"
#include "main_window_fixture.h"
#include "platform/widgets/qt_message_box.h"
#include "support/x11_session.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

X11Session* session = nullptr;

std::string netWmState(WId id)
{
    return run("xprop -id " + std::to_string(id) + " _NET_WM_STATE 2>/dev/null");
}

// Window ids from the bottom of the stacking order to the top.
std::vector<unsigned long> stacking()
{
    const std::string out = run("xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
    std::vector<unsigned long> ids;
    for (std::size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
        ids.push_back(std::stoul(out.substr(at), nullptr, 16));
    return ids;
}

bool above(WId upper, WId lower)
{
    const auto ids = stacking();
    const auto u = std::find(ids.begin(), ids.end(), upper);
    const auto l = std::find(ids.begin(), ids.end(), lower);
    return u != ids.end() && l != ids.end() && u > l;
}

// The window's frame as the window manager drew it: the client's place and
// size (xwininfo) and what the frame adds on each side (_NET_FRAME_EXTENTS).
struct OuterFrame {
    int x = 0, y = 0, width = 0, height = 0;
};

int numberAfter(const std::string& text, const std::string& label)
{
    const auto at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

std::optional<OuterFrame> outerFrame(WId id)
{
    const std::string extents = run("xprop -id " + std::to_string(id) + " _NET_FRAME_EXTENTS 2>/dev/null");
    int left, right, top, bottom;
    const auto equals = extents.find('=');
    if (equals == std::string::npos
        || std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return std::nullopt;
    const std::string info = run("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
    OuterFrame frame{numberAfter(info, "Absolute upper-left X:") - left,
                     numberAfter(info, "Absolute upper-left Y:") - top, numberAfter(info, "Width:") + left + right,
                     numberAfter(info, "Height:") + top + bottom};
    return frame;
}

int outerWidth(WId id)
{
    const auto frame = outerFrame(id);
    return frame ? frame->width : -1;
}

class AlwaysOnTopX11Test : public MainWindowTest {
protected:
    void SetUp() override { KARVEL_NEEDS_X11_SESSION(session); }
    void toggle()
    {
        auto* check = form->ui().alwaysOnTopBox;
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
    }
};

TEST_F(AlwaysOnTopX11Test, TheWindowManagerKeepsTheWindowAboveUntilUnchecked)
{
    open(1);
    form->showAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const WId id = form->winId();
    ASSERT_TRUE(eventually([&] { return !stacking().empty(); }));
    EXPECT_EQ(netWmState(id).find("_NET_WM_STATE_ABOVE"), std::string::npos);

    toggle();
    EXPECT_TRUE(eventually([&] { return netWmState(id).find("_NET_WM_STATE_ABOVE") != std::string::npos; }))
        << netWmState(id);
    EXPECT_EQ(form->winId(), id) << "the same native window";
    EXPECT_TRUE(form->isVisible());

    // Another window activated does not come over it.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.setGeometry(form->geometry().adjusted(-20, -20, 20, 20));
    other.show();
    other.raise();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_TRUE(eventually([&] { return above(id, other.winId()); })) << "the kept window stays on top";

    toggle();
    EXPECT_TRUE(eventually([&] { return netWmState(id).find("_NET_WM_STATE_ABOVE") == std::string::npos; }))
        << netWmState(id);
    other.raise();
    other.activateWindow();
    EXPECT_TRUE(eventually([&] { return above(other.winId(), id); })) << "back in the ordinary order";
    EXPECT_EQ(form->winId(), id);
}

class MainWindowX11Test : public AlwaysOnTopX11Test {};

TEST_F(MainWindowX11Test, TheOuterFrameIsTheNarrowWidthCentredAndFollowsTheList)
{
    open(1);
    form->showAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const WId id = form->winId();
    EXPECT_TRUE(eventually([&] { return outerWidth(id) == 4815 / 15; })) << "outer width " << outerWidth(id);
    const auto frame = outerFrame(id);
    ASSERT_TRUE(frame);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(frame->x + frame->width / 2.0, screen.x() + screen.width() / 2.0, 1.0) << "centred across";
    EXPECT_NEAR(frame->y + frame->height / 2.0, screen.y() + screen.height() / 2.0, 1.0) << "centred down";

    QTest::mouseClick(form->ui().listButton, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return outerWidth(id) == 8475 / 15; })) << "outer width " << outerWidth(id);
    EXPECT_EQ(outerFrame(id)->x, frame->x) << "the left edge stays";
    QTest::mouseClick(form->ui().closeListButton, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return outerWidth(id) == 4815 / 15; })) << "outer width " << outerWidth(id);
    EXPECT_EQ(outerFrame(id)->height, frame->height);
}

TEST_F(MainWindowX11Test, NeitherWindowIsListedInTheTaskbar)
{
    open(1);
    form->showAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(eventually([&] {
        return netWmState(form->winId()).find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
    })) << netWmState(form->winId());
    QTest::mouseClick(form->ui().aboutButton, Qt::LeftButton);
    ASSERT_TRUE(about.window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.window()));
    const WId box = about.window()->winId();
    EXPECT_TRUE(eventually([&] { return netWmState(box).find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos; }))
        << netWmState(box);
    // Kept on top, it is still left out.
    toggle();
    EXPECT_TRUE(eventually([&] { return netWmState(form->winId()).find("_NET_WM_STATE_ABOVE") != std::string::npos; }));
    EXPECT_NE(netWmState(form->winId()).find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
}

TEST_F(MainWindowX11Test, KeysInTheHiddenListMoveNothing)
{
    open(3);
    form->showAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(eventually([&] { return form->isActiveWindow(); }));
    QTest::mouseClick(form->ui().modifyButton, Qt::LeftButton); // Modify
    QTest::keyClicks(form->ui().siteField, "-typed");
    const auto before = platform::readWholeFile(file);
    // Shift+Tab from "Liste" walks back into the grid out of view.
    form->ui().listButton->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 2 && QApplication::focusWidget() != form->ui().siteList; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), form->ui().siteList);
    QTest::keyClicks(QApplication::focusWidget(), "r2b");
    EXPECT_EQ(form->ui().siteField->text(), "r0-typed");
    EXPECT_EQ(platform::readWholeFile(file), before);
}

TEST_F(MainWindowX11Test, ARevealedPasswordNeverReachesThePrimarySelection)
{
    open(1);
    form->showAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(eventually([&] { return form->isActiveWindow(); }));
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    QTest::mouseClick(form->ui().modifyButton, Qt::LeftButton); // Modify: the field takes the focus
    form->passwordReveal().setRevealed(true);
    QLineEdit* passe = form->ui().passwordField;
    passe->setFocus();
    // Selected with the mouse (a double click) and with the keyboard.
    QTest::mouseDClick(passe, Qt::LeftButton, {}, passe->rect().center());
    QTest::keyClick(passe, Qt::Key_Home);
    QTest::keyClick(passe, Qt::Key_End, Qt::ShiftModifier);
    ASSERT_TRUE(passe->hasSelectedText());
    QTest::qWait(100);
    EXPECT_FALSE(clipboard->text(QClipboard::Selection).contains(QStringLiteral("pw-r0")));
    // The user name is not a secret: selecting it still serves the selection.
    form->ui().userNameField->setFocus();
    form->ui().userNameField->selectAll();
    QTest::keyClick(form->ui().userNameField, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(form->ui().userNameField, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_TRUE(eventually([&] { return clipboard->text(QClipboard::Selection) == QStringLiteral("user-r0"); }));
}

// The window the window manager holds active (the client, not its frame).
unsigned long activeWindow()
{
    const std::string out = run("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null");
    const auto at = out.find("0x");
    return at == std::string::npos ? 0 : std::stoul(out.substr(at), nullptr, 16);
}

// Real keys, through the X server, to whatever window has the focus.
void pressKeys(const std::string& keys)
{
    run("xdotool key --clearmodifiers " + keys + " 2>/dev/null");
}

class FocusAfterBoxesX11Test : public AlwaysOnTopX11Test {
protected:
    void SetUp() override
    {
        AlwaysOnTopX11Test::SetUp();
        if (!IsSkipped() && !HasFatalFailure() && !onPath("xdotool"))
            FAIL() << "xdotool is not installed (scripts/install-deps.sh brings it)";
    }
    // Answers the next modal box with real keys once it has the focus; a
    // box that never gets it is closed, so that the test ends. It looks
    // from a timer, never from a wait of its own: the box's loop runs
    // inside whatever wait is under way when it opens.
    void answerNextBox(const std::string& keys)
    {
        auto* look = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(look, &QTimer::timeout, [look, tries, keys] {
            QWidget* box = QApplication::activeModalWidget();
            if (box && activeWindow() == box->winId() && box->isActiveWindow()) {
                look->deleteLater();
                look->stop();
                pressKeys(keys);
                return;
            }
            if (++*tries < 100)
                return;
            look->deleteLater();
            look->stop();
            ADD_FAILURE() << "no box got the focus; active: " << activeWindow() << " box " << (box ? box->winId() : 0)
                          << " qt-active " << (box ? box->isActiveWindow() : false) << " keys " << keys;
            if (box)
                box->close();
        });
        look->start(50);
    }
    // The window is active again, and its keys work without a click: Ctrl+L
    // locks it (the unlock box that follows answered with Escape).
    void expectTheKeyboardBack()
    {
        EXPECT_TRUE(eventually([&] { return activeWindow() == form->winId(); }, 10000))
            << "active: " << activeWindow() << ", the window: " << form->winId();
        ASSERT_FALSE(form->isLocked());
        answerNextBox("Escape");
        pressKeys("ctrl+l");
        EXPECT_TRUE(eventually([&] { return form->isLocked(); }, 10000)) << "Ctrl+L did not reach the window";
    }
    // The window with the program's real message and password boxes.
    void showWithRealBoxes(int records = 1)
    {
        file = folder.path("karvel1/site.mdb");
        reg.emplace(numberedRegister(file, records));
        form = std::make_unique<main_window::MainWindow>(
            *reg, main_window::MainWindowServices{realMessages, program, browser, backup, about, clipboard, realPrompts,
                                                  work, files, databaseKeys, std::chrono::milliseconds(200),
                                                  std::chrono::minutes(10)});
        realMessages.setOwner(form.get());
        realPrompts.setOwner(form.get());
        form->showAtStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(eventually([&] { return activeWindow() == form->winId(); }));
    }

    platform::QtMessageBox realMessages;
    app::DialogPasswordPrompt realPrompts{realMessages};
};

TEST_F(FocusAfterBoxesX11Test, AMessageBoxGivesTheKeyboardBackToTheWindow)
{
    showWithRealBoxes();
    QTest::mouseClick(form->ui().newButton, Qt::LeftButton); // New
    answerNextBox("Return");
    QTest::mouseClick(form->ui().goButton, Qt::LeftButton); // Go, on an empty address: a message
    expectTheKeyboardBack();
}

TEST_F(FocusAfterBoxesX11Test, TheUnlockBoxGivesTheKeyboardBackToTheWindow)
{
    showWithRealBoxes();
    answerNextBox("Escape"); // the unlock box at once: left locked
    pressKeys("ctrl+l");
    ASSERT_TRUE(eventually([&] { return form->isLocked(); }, 10000));
    ASSERT_TRUE(eventually([&] { return activeWindow() == form->winId(); }, 10000)) << "active again, locked";
    answerNextBox("p w Return"); // the master password
    pressKeys("ctrl+l");
    ASSERT_TRUE(eventually([&] { return !form->isLocked(); }, 10000)) << "unlocked";
    expectTheKeyboardBack();
}

// At start the window replaces the master-password box: it takes the
// keyboard with it, and the first keys the user presses reach it without a
// click.
TEST_F(FocusAfterBoxesX11Test, TheWindowThatReplacesTheStartBoxTakesTheKeyboard)
{
    file = folder.path("karvel1/site.mdb");
    numberedRegister(file, 1);
    answerNextBox("p w Return");
    std::optional<SiteRegister> opened = app::openRegisterAtStart(file, realPrompts, realMessages, work);
    ASSERT_TRUE(opened) << "the start box was not answered";
    reg.emplace(std::move(*opened));
    form = std::make_unique<main_window::MainWindow>(
        *reg,
        main_window::MainWindowServices{realMessages, program, browser, backup, about, clipboard, realPrompts, work,
                                        files, databaseKeys, std::chrono::milliseconds(200), std::chrono::minutes(10)});
    realMessages.setOwner(form.get());
    realPrompts.setOwner(form.get());
    form->showAtStart();
    expectTheKeyboardBack();
}

// The additions' keys, pressed for real: the bar's moves, and the search
// window, which gives the keyboard back once a record is chosen.
TEST_F(FocusAfterBoxesX11Test, TheMovesAndTheSearchWorkByRealKeys)
{
    showWithRealBoxes(3);
    pressKeys("alt+End");
    EXPECT_TRUE(eventually([&] { return form->ui().siteField->text() == QStringLiteral("r2"); }, 10000))
        << "Alt+End did not reach the last record";
    pressKeys("alt+Prior");
    EXPECT_TRUE(eventually([&] { return form->ui().siteField->text() == QStringLiteral("r1"); }, 10000))
        << "Alt+Page Up did not reach the record before";
    answerNextBox("r 0 Return");
    pressKeys("ctrl+f");
    EXPECT_TRUE(eventually([&] { return form->ui().siteField->text() == QStringLiteral("r0"); }, 10000))
        << "the search did not reach r0";
    expectTheKeyboardBack();
}

} // namespace

int main(int argc, char** argv)
{
    return runUnderX11(argc, argv, session);
}
