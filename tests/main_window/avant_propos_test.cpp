// SPDX-License-Identifier: GPL-3.0-or-later
// "Avant Propos" and the About box beside the main window.
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "main_window/navigation_bar.h"
#include "main_window_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// open(2) builds the main window over two records, r0 and r1. box() is the About dialog that is
// loaded at the moment, or null when none is.
class AvantProposTest : public MainWindowTest {
public:
    void SetUp() override { open(2); }
    QDialog* box() const { return about.window(); }
    bool loaded() const { return box() != nullptr; }
};

TEST_F(AvantProposTest, AvantProposOpensItAtItsPlaceWhereverTheMainWindowIsAndLeavesAMovedBoxWhereItIs)
{
    form->showAtStart();
    form->move(400, 300);
    QTest::mouseClick(ui().listButton, Qt::LeftButton); // the list panel open
    QTest::mouseClick(ui().aboutButton, Qt::LeftButton);
    ASSERT_TRUE(loaded());
    // The box always opens at the same point, 156,129, even though the main window was moved to
    // 400,300. The same point is checked again after the box is reopened.
    EXPECT_EQ(box()->geometry().topLeft(), QPoint(156, 129));
    const QPointer<QDialog> first = box();
    box()->move(10, 10);
    const QPoint moved = box()->geometry().topLeft();
    QTest::mouseClick(ui().aboutButton, Qt::LeftButton);
    EXPECT_EQ(box(), first) << "the same box";
    EXPECT_EQ(box()->geometry().topLeft(), moved) << "a second click only brings it to the front";
    // Closed and opened again, it is loaded anew at its place.
    box()->close();
    // The closed dialog's deferred deletion is carried out now, so the next click loads a new box
    // instead of showing the old one again.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(ui().aboutButton, Qt::LeftButton);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(box()->geometry().topLeft(), QPoint(156, 129));
    // The main window goes on working while the box is open.
    QTest::mouseClick(form->navigationBar()->nextButton(), Qt::LeftButton);
    // Next moves from r0 to r1 while the box is still open.
    EXPECT_EQ(ui().siteField->text(), "r1");
}

// A real QtProgramControl is used here, so the event loop really ends. The main window closes at 0
// ms; at 100 ms the box must still be visible, and the test then closes it. exec() must return 0,
// which means the program ended with the box. A return of 99 means only the 5 s guard timer ended
// it.
TEST_F(AvantProposTest, ClosingTheMainWindowLeavesTheBoxAndTheProgramEndsWithIt)
{
    platform::QtProgramControl real;
    about::AboutBox box{about::AboutServices{messages, store, programs, real}};
    main_window::MainWindow mainWindow(*reg,
                                       main_window::MainWindowServices{messages, real, browser, backup, box, clipboard,
                                                                       passwords, work, files, databaseKeys});
    mainWindow.showAtStart();
    box.show();
    bool boxOpenAfterMainClosed = false;
    QTimer::singleShot(0, &mainWindow, [&] { mainWindow.close(); });
    QTimer::singleShot(100, [&] {
        boxOpenAfterMainClosed = box.window() && box.window()->isVisible();
        if (box.window())
            box.window()->close();
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(boxOpenAfterMainClosed);
}

} // namespace
