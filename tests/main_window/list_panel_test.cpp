// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "main_window/navigation_bar.h"
#include "main_window/site_grid.h"
#include "main_window_fixture.h"
#include "platform/file_io.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Adds list-panel helpers to the main window fixture. Each helper reads or drives the window that
// `start` builds, so `start` must run first in every test.
class ListPanelTest : public MainWindowTest {
protected:
    // The steps run in this order: build the window over `records` numbered sites, show it at its
    // start size, then make it the active window so that later key clicks and focus changes reach
    // its widgets.
    void start(int records)
    {
        open(records);
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
    }
    main_window::SiteGrid* grid() const { return form->ui().siteList; }
    void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
    void clickRow(int row)
    {
        // `visualRect` is in the viewport's coordinates, so the click goes to the viewport and not
        // to the grid itself.
        const QRect cell = grid()->visualRect(grid()->model()->index(row, 0));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Gives -1 when the grid has no current index, as while a new record is pending.
    int gridRow() const { return grid()->currentIndex().isValid() ? grid()->currentIndex().row() : -1; }
    // The record selector marks the current row with a decoration in the vertical header, so a
    // valid decoration means "marked".
    bool marked(int row) const { return grid()->model()->headerData(row, Qt::Vertical, Qt::DecorationRole).isValid(); }
    std::string shownSite() const { return ui().siteField->text().toStdString(); }
};

// Frame widths are twips divided by 15. The narrow window is 4815/15 = 321 pixels and the wide one
// is 8475/15 = 565. Widening keeps the top-left corner and the height, and it disables Liste while
// the list is open.
TEST_F(ListPanelTest, ListeWidensAndTheCloseButtonNarrows)
{
    start(3);
    const QRect narrow = form->frameGeometry();
    EXPECT_EQ(narrow.width(), 4815 / 15);
    click(ui().listButton);
    EXPECT_EQ(form->frameGeometry().width(), 8475 / 15);
    EXPECT_EQ(form->frameGeometry().topLeft(), narrow.topLeft());
    EXPECT_EQ(form->frameGeometry().height(), narrow.height());
    EXPECT_FALSE(ui().listButton->isEnabled());
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui().banner, ui().siteList, ui().closeListLabel, ui().closeListButton}) {
        const QRect box = w->geometry();
        // Each control of the list panel must end within the widened client width; otherwise it
        // would still be cut off.
        EXPECT_LE(box.right(), form->width()) << w->objectName().toStdString() << " comes into view";
    }
    click(ui().closeListButton);
    EXPECT_EQ(form->frameGeometry(), narrow);
    EXPECT_TRUE(ui().listButton->isEnabled());
    // While the list is closed the button is out of view; a click on it
    // changes nothing visible.
    click(ui().closeListButton);
    EXPECT_EQ(form->frameGeometry(), narrow);
}

// Navy is (0,0,128) and yellow is (255,255,0). The grid shows a single column of site names at
// 9.75 pt. It has no column header, but its row header acts as the record selector.
TEST_F(ListPanelTest, GridShowsOneYellowLinePerSiteOnNavyWithTheCurrentMarked)
{
    start(3);
    click(ui().listButton);
    ASSERT_EQ(grid()->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(grid()->model()->index(row, 0).data().toString().toStdString(), numberedName(row));
    EXPECT_EQ(grid()->model()->columnCount(), 1);
    EXPECT_FALSE(grid()->horizontalHeader()->isVisible());
    EXPECT_TRUE(grid()->verticalHeader()->isVisible()) << "the record selector";
    EXPECT_EQ(grid()->palette().color(QPalette::Base), QColor(0, 0, 128));
    EXPECT_EQ(grid()->palette().color(QPalette::Text), QColor(255, 255, 0));
    EXPECT_DOUBLE_EQ(grid()->font().pointSizeF(), 9.75);
    EXPECT_EQ(grid()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(grid()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_FALSE(grid()->tabKeyNavigation());
    // Right after opening, the first record is current and only its row carries the mark.
    EXPECT_EQ(gridRow(), 0);
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
}

// With 4 records, Last makes row 3 current and Previous makes row 2 current. New leaves no row
// current. Saving "zzz" appends it as row 4 of 5 and makes that row current. Deleting leaves 4
// rows with row 0 current.
TEST_F(ListPanelTest, TheMarkedRowFollowsTheRecordSource)
{
    start(4);
    click(ui().listButton);
    QTest::mouseClick(form->navigationBar()->lastButton(), Qt::LeftButton);
    EXPECT_EQ(gridRow(), 3);
    EXPECT_TRUE(marked(3));
    EXPECT_FALSE(marked(0));
    QTest::mouseClick(form->navigationBar()->previousButton(), Qt::LeftButton);
    EXPECT_EQ(gridRow(), 2);

    click(ui().newButton); // New: no row is current while the new record is pending
    EXPECT_EQ(gridRow(), -1);
    QTest::keyClicks(ui().siteField, "zzz");
    click(ui().saveButton); // Save
    EXPECT_EQ(grid()->model()->rowCount(), 5);
    EXPECT_EQ(gridRow(), 4);
    EXPECT_EQ(grid()->model()->index(4, 0).data().toString(), "zzz");

    // The answer is queued before the click because the delete confirmation is asked during the
    // click and takes the next scripted answer.
    messages.answers.push_back(platform::MsgBoxAnswer::Yes);
    click(ui().deleteButton); // Delete, then the first record
    EXPECT_EQ(grid()->model()->rowCount(), 4);
    EXPECT_EQ(gridRow(), 0);
}

// While Modify has the fields open, a click on another row first writes what was typed into the
// record being left. The user name "user-r2" with "-typed" appended becomes "user-r2-typed" on
// disk.
TEST_F(ListPanelTest, ClickingARowMakesItCurrentWithWriteBack)
{
    start(3);
    click(ui().listButton);
    clickRow(2);
    EXPECT_EQ(shownSite(), "r2");
    EXPECT_EQ(gridRow(), 2);

    click(ui().modifyButton); // Modify: the fields are open; the list still moves
    QTest::keyClicks(ui().userNameField, "-typed");
    clickRow(0);
    EXPECT_EQ(shownSite(), "r0");
    // Reads and unlocks the file afresh, apart from the window's register, so the check proves the
    // write reached the disk.
    const auto onDisk = LockedRegister::read(file).unlock(password("pw"));
    EXPECT_EQ(onDisk.table().read(onDisk.table().bookmarkAt(2)).Nom, "user-r2-typed");
    EXPECT_TRUE(ui().siteField->isEnabled()) << "the fields stay open";
}

// Typing, F2, Delete and a double click on a row must change neither the model nor a byte of the
// file.
TEST_F(ListPanelTest, TheListCannotBeEdited)
{
    start(3);
    click(ui().listButton);
    grid()->setFocus();
    const auto before = platform::readWholeFile(file);
    QTest::keyClicks(grid(), "abc");
    QTest::keyClick(grid(), Qt::Key_F2);
    QTest::keyClick(grid(), Qt::Key_Delete);
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {},
                       grid()->visualRect(grid()->model()->index(1, 0)).center());
    EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(grid()->model()->flags(grid()->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    EXPECT_EQ(grid()->model()->index(1, 0).data().toString(), "r1");
    EXPECT_EQ(platform::readWholeFile(file), before);
}

// Arrow keys, Down ending last, leave row 0 current and the fields on r0.
TEST_F(ListPanelTest, ArrowKeysDoNotMoveTheCurrentRow)
{
    start(3);
    click(ui().listButton);
    grid()->setFocus();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Down})
        QTest::keyClick(grid(), key);
    EXPECT_EQ(gridRow(), 0);
    EXPECT_EQ(shownSite(), "r0");
}

TEST_F(ListPanelTest, KeysAndFocusInTheListNeitherMoveNorWrite)
{
    start(3);
    click(ui().modifyButton); // Modify: the fields are open on r0
    QTest::keyClicks(ui().siteField, "-typed");
    const auto before = platform::readWholeFile(file);
    // The focus reaches the grid as Shift+Tab brings it there, out of view.
    grid()->setFocus(Qt::BacktabFocusReason);
    for (const char* typed : {"r", "r2", "b", " "})
        QTest::keyClicks(grid(), typed);
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Space})
        QTest::keyClick(grid(), key);
    // Typed letters, paging keys and Space in the grid neither change the current record nor flush
    // the typed "r0-typed" to disk.
    EXPECT_EQ(gridRow(), 0);
    EXPECT_EQ(shownSite(), "r0-typed") << "still the record being typed";
    EXPECT_EQ(platform::readWholeFile(file), before) << "nothing written";

    // With a new record pending, no row is current, and entering the list
    // makes none current.
    click(ui().saveButton); // Save
    click(ui().newButton); // New
    QTest::keyClicks(ui().siteField, "nouveau");
    const auto saved = platform::readWholeFile(file);
    // A forward Tab this time, so both focus directions are covered.
    grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(grid(), "r");
    EXPECT_EQ(gridRow(), -1);
    EXPECT_TRUE(form->recordSource().hasPendingNew());
    EXPECT_EQ(shownSite(), "nouveau");
    EXPECT_EQ(platform::readWholeFile(file), saved);

    // A click on a row still moves, writing what was typed.
    click(ui().listButton);
    clickRow(2);
    EXPECT_EQ(shownSite(), "r2");
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0-typed", "r1", "r2", "nouveau"}));
}

// Aims at the centre of section 1 in the row header's viewport: half the header's width across,
// and the section's position plus half its height down.
TEST_F(ListPanelTest, TheRecordSelectorMovesTheRecordToo)
{
    start(3);
    click(ui().listButton);
    QHeaderView* selector = grid()->verticalHeader();
    QTest::mouseClick(
        selector->viewport(), Qt::LeftButton, {},
        QPoint(selector->width() / 2, selector->sectionViewportPosition(1) + selector->sectionSize(1) / 2));
    EXPECT_EQ(shownSite(), "r1");
    EXPECT_EQ(gridRow(), 1);
}

// One row of the Go table. `name` also becomes the test's name.
struct GoCase {
    const char* name;
    const char* address; // typed into the address field
    const char* opened; // what reaches the opener; nullptr: the message instead
};

const GoCase goCases[] = {
    {"Empty", "", nullptr},
    {"Plain", "www.example.org/a?b=c", "http://www.example.org/a?b=c"},
    {"BlanksAreNotEmpty", "   ", "http://   "},
    {"HttpsAsTyped", "https://mastodon.social/", "https://mastodon.social/"},
    {"HttpAsTyped", "http://example.org", "http://example.org"},
    {"AnyOtherScheme", "ftp://example.org", "ftp://example.org"},
    {"SchemeOfDigitsPlusDashDot", "svn+ssh.v-2://host/x", "svn+ssh.v-2://host/x"},
    {"NotASchemeLeadingDigit", "2fa://x", "http://2fa://x"},
    {"NotASchemeColonOnly", "mailto:x@example.org", "http://mailto:x@example.org"},
    {"NotASchemeBlankInside", "ht tp://x", "http://ht tp://x"},
    {"NotASchemeLeadingBlank", " https://x", "http:// https://x"},
    {"LooksLikeAnOption", "-n evil", "http://-n evil"},
};

// Lets gtest print the case's name in failures instead of its raw bytes.
void PrintTo(const GoCase& c, std::ostream* out)
{
    *out << c.name;
}

class GoTest : public ListPanelTest, public ::testing::WithParamInterface<GoCase> {};

// The address is typed into a new, unsaved record, so Go must use the field as it stands. Go
// writes nothing and leaves the new record pending.
TEST_P(GoTest, OpensTheFieldAsItStandsBehindHttpUnlessItHasASchemeOrSaysThereIsNoAddress)
{
    const GoCase& c = GetParam();
    start(1);
    click(ui().newButton); // New: the address is typed, not saved
    QTest::keyClicks(ui().addressField, c.address);
    const auto before = platform::readWholeFile(file);
    click(ui().goButton);
    if (c.opened) {
        EXPECT_TRUE(messages.asked.empty());
        EXPECT_EQ(browser.opened, std::vector<QString>{QString::fromUtf8(c.opened)});
        // Sent to whichever widget has focus, as a user would press it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.opened)) << "Ctrl+U copies the same";
    } else {
        EXPECT_TRUE(browser.opened.empty());
        ASSERT_EQ(messages.asked.size(), 1u);
        EXPECT_EQ(messages.asked[0].prompt, QStringLiteral("Aucune adresse n'a été enregistrée"));
        EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
        // An empty title leaves the box to show the application's title.
        EXPECT_TRUE(messages.asked[0].title.isEmpty()) << "the box bears the application title";
    }
    EXPECT_EQ(platform::readWholeFile(file), before) << "Go writes nothing";
    EXPECT_TRUE(form->recordSource().hasPendingNew());
}

INSTANTIATE_TEST_SUITE_P(Go, GoTest, ::testing::ValuesIn(goCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListPanelTest, GoOpensTheStoredAddressOfTheCurrentRecord)
{
    start(2);
    QTest::mouseClick(form->navigationBar()->nextButton(), Qt::LeftButton);
    click(ui().goButton);
    EXPECT_EQ(browser.opened, std::vector<QString>{QStringLiteral("http://r1.example.org")});
}

// With `browser.missing` set, no opener is available. The Stop message must include the address
// that failed and the French explanation.
TEST_F(ListPanelTest, GoWithoutAnOpenerSaysSoInFrench)
{
    start(1);
    browser.missing = true;
    click(ui().goButton);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("http://r0.example.org")));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'a pas pu être ouverte")));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("xdg-utils")));
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
}

// Builds its own window because its services must say that windows cannot stay on top before the
// window is made. Two tick-and-untick rounds must show the Information message only once.
TEST_F(ListPanelTest, ToujoursApparentWhereNoWindowCanStayOnTopSaysSoOnce)
{
    file = folder.path("karvel1/site.mdb");
    reg.emplace(numberedRegister(file, 1));
    main_window::MainWindowServices wayland = services(program);
    wayland.windowsCanStayOnTop = false;
    form = std::make_unique<main_window::MainWindow>(*reg, wayland);
    form->showAtStart();
    for (int i = 0; i < 2; ++i) {
        click(ui().alwaysOnTopBox); // ticked
        click(ui().alwaysOnTopBox); // unticked
    }
    ASSERT_EQ(messages.asked.size(), 1u) << "said once";
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("ne permet pas à une fenêtre de rester au-dessus")));
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Information);
}

// Toggling the flag must keep the same native window (the same `winId`), its place, its visibility
// and its Tool flag.
TEST_F(ListPanelTest, ToujoursApparentSetsAndClearsTheFlagOnTheLiveWindow)
{
    start(1);
    const WId id = form->winId();
    const QRect place = form->frameGeometry();
    auto* check = form->ui().alwaysOnTopBox;
    // Clicks 5 pixels from the left, on the box itself.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
    ASSERT_TRUE(check->isChecked());
    EXPECT_TRUE(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->winId(), id);
    EXPECT_EQ(form->frameGeometry(), place);
    EXPECT_TRUE(form->windowFlags() & Qt::Tool) << "still a tool window";

    // Opening the list resizes the window but must not drop the stay-on-top flag.
    click(ui().listButton); // opening the list keeps the order
    EXPECT_TRUE(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint);

    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->winId(), id);
}

} // namespace
