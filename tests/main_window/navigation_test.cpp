// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "main_window/navigation_bar.h"
#include "main_window/password_reveal.h"
#include "main_window_fixture.h"
#include "platform/file_io.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

class NavigationTest : public MainWindowTest {
protected:
    void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    main_window::NavigationBar* bar() const { return form->navigationBar(); }
    // What the Modify command will do: open a field for typing.
    void unlock(QWidget* field) { field->setEnabled(true); }
};

// With three records, next from r0 shows r1, last shows r2, and next at the end stays on r2
// instead of wrapping or failing. Previous then goes back to r1 and first returns to r0, whose
// fields are all checked. No move raises a message box.
TEST_F(NavigationTest, ButtonsWalkTheRecords)
{
    open(3);
    const auto shown = [&] { return ui().siteField->text().toStdString(); };
    click(bar()->nextButton());
    EXPECT_EQ(shown(), "r1");
    click(bar()->lastButton());
    EXPECT_EQ(shown(), "r2");
    click(bar()->nextButton());
    EXPECT_EQ(shown(), "r2");
    click(bar()->previousButton());
    EXPECT_EQ(shown(), "r1");
    click(bar()->firstButton());
    EXPECT_EQ(shown(), "r0");
    EXPECT_EQ(ui().addressField->text(), "r0.example.org");
    EXPECT_EQ(ui().userNameField->text(), "user-r0");
    EXPECT_EQ(ui().passwordField->text(), "pw-r0");
    EXPECT_EQ(ui().notesField->toPlainText(), "notes of r0");
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(bar()->captionLabel()->text(), "sites");
    EXPECT_TRUE(bar()->font().bold());
}

// Typed values are written to the file when the user moves to another record, not just kept in the
// widgets. The file is read back under the master password pw, and record 0 holds both edits with
// its site name untouched.
TEST_F(NavigationTest, TypedValuesAreWrittenWhenMovingAway)
{
    open(2);
    unlock(ui().userNameField);
    unlock(ui().notesField);
    QTest::keyClicks(ui().userNameField, "-changed");
    // The cursor goes to the end first, so Return appends a line after the existing notes rather
    // than inserting before them, which gives the expected "notes of r0\nsecond line".
    ui().notesField->moveCursor(QTextCursor::End);
    QTest::keyClick(ui().notesField, Qt::Key_Return);
    QTest::keyClicks(ui().notesField, "second line");
    click(bar()->nextButton());
    EXPECT_EQ(ui().siteField->text(), "r1");
    click(bar()->firstButton());
    EXPECT_EQ(ui().userNameField->text(), "user-r0-changed");
    EXPECT_EQ(ui().notesField->toPlainText(), "notes of r0\nsecond line");

    const auto onDisk = LockedRegister::read(file).unlock(password("pw"));
    const SiteRecord first = onDisk.table().read(onDisk.table().bookmarkAt(0));
    EXPECT_EQ(first.Nom, "user-r0-changed");
    EXPECT_EQ(first.notes, "notes of r0\nsecond line");
    EXPECT_EQ(first.site, "r0");
}

TEST_F(NavigationTest, ValuesTheFieldsCannotShowAreNotRewritten)
{
    // A line field cannot hold a line break; shown and moved away from
    // without an edit, the record stays exactly as stored.
    open(0);
    // One field holds a line break and another holds a NUL. The string is built with an explicit
    // length of 6 so it keeps the bytes after the NUL. Refresh makes the window's record source
    // see the record added behind its back.
    reg->add(SiteRecord{"two\nlines", std::string("nul\0in", 6), "", "", ""});
    form->recordSource().Refresh();
    // Moving to the last record and back to the first without an edit must leave the stored bytes
    // exactly as added, even though a line field cannot display them.
    click(bar()->lastButton());
    click(bar()->firstButton());
    const auto onDisk = LockedRegister::read(file).unlock(password("pw"));
    EXPECT_EQ(onDisk.table().read(onDisk.table().bookmarkAt(0)),
              (SiteRecord{"two\nlines", std::string("nul\0in", 6), "", "", ""}));
}

TEST_F(NavigationTest, EmptyTableShowsEmptyFieldsAndMovesDoNothing)
{
    open(0);
    for (QLineEdit* w : {ui().siteField, ui().addressField, ui().userNameField, ui().passwordField})
        EXPECT_TRUE(w->text().isEmpty()) << w->objectName().toStdString();
    EXPECT_TRUE(ui().notesField->toPlainText().isEmpty()) << "the binding replaces the initial text";
    // Each of the four move buttons is clicked on an empty table; none may raise a message or
    // write a record.
    for (QToolButton* b : {bar()->firstButton(), bar()->previousButton(), bar()->nextButton(), bar()->lastButton()})
        click(b);
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_TRUE(namesOnDisk().empty());
}

TEST_F(NavigationTest, AFailedWriteIsSaidAndTheTypedValueStays)
{
    open(2);
    unlock(ui().siteField);
    QTest::keyClicks(ui().siteField, "-typed");
    // Once the register's folder cannot be written, the write triggered by the next move fails.
    // Exactly one Stop box is shown and the typed text stays in the field. After restore, the next
    // move writes it, so the file ends with r0-typed and r1.
    UnwritableFolder unwritable(file, folder.path("moved"));

    click(bar()->nextButton());
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'a pas pu être enregistré")));
    EXPECT_EQ(ui().siteField->text(), "r0-typed");

    unwritable.restore();
    click(bar()->nextButton());
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0-typed", "r1"}));
}

// The password field starts masked. The reveal button, placed inside the field, unmasks it. Any
// record move masks it again and unchecks the button, and Ctrl+R toggles the same state from the
// keyboard.
TEST_F(NavigationTest, PasswordIsMaskedUntilRevealedAndMaskedAgainOnAMove)
{
    open(2);
    form->showAtStart();
    QLineEdit* passe = ui().passwordField;
    auto& reveal = form->passwordReveal();
    EXPECT_EQ(passe->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(reveal.button()->isEnabled()) << "usable while the field is locked";
    EXPECT_TRUE(passe->geometry().contains(reveal.button()->geometry())) << "inside the field";

    click(reveal.button());
    EXPECT_EQ(passe->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(passe->displayText(), "pw-r0");
    click(bar()->nextButton());
    EXPECT_EQ(passe->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(reveal.button()->isChecked());

    // Keyboard shortcuts reach the window only when it is the active one, hence the explicit
    // activation before Ctrl+R.
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(passe->echoMode(), QLineEdit::Normal);
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(passe->echoMode(), QLineEdit::Password);
}

// Quit ends the program at once, counted in program.ends. It asks nothing and never writes the new
// record being typed.
TEST_F(NavigationTest, QuitEndsAtOnceAndWritesNothing)
{
    open(1);
    form->showAtStart();
    form->recordSource().AddNew();
    unlock(ui().siteField);
    QTest::keyClicks(ui().siteField, "never written");
    click(ui().quitButton);
    EXPECT_EQ(program.ends, 1);
    EXPECT_TRUE(messages.asked.empty());
    form->close(); // the windows go as the program ends
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"r0"});
}

// Closing by the title bar writes the pending new record first and counts as a close, not as an
// end of the program.
TEST_F(NavigationTest, ClosingByTheTitleBarWritesWhatWasTyped)
{
    open(1);
    form->showAtStart();
    form->recordSource().AddNew();
    unlock(ui().siteField);
    QTest::keyClicks(ui().siteField, "kept");
    EXPECT_TRUE(form->close());
    EXPECT_EQ(program.ends, 0);
    EXPECT_EQ(program.closed, 1);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "kept"}));
}

// If that write fails, close returns false, the window stays visible, and exactly one message
// reports the failure.
TEST_F(NavigationTest, ClosingStaysOpenWhenWhatWasTypedCannotBeWritten)
{
    open(1);
    form->showAtStart();
    unlock(ui().siteField);
    QTest::keyClicks(ui().siteField, "-typed");
    UnwritableFolder unwritable(file, folder.path("moved"));
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages.asked.size(), 1u);
}

TEST_F(NavigationTest, EnterAndEscapePressNoButton)
{
    open(1);
    form->showAtStart();
    QApplication::setActiveWindow(form.get());
    // Return, Enter and Escape are sent to each of three buttons while it holds focus. None may
    // press the button, so nothing ends, closes, asks or moves off r0.
    for (QToolButton* w : {ui().quitButton, ui().newButton, ui().closeListButton}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter);
        QTest::keyClick(w, Qt::Key_Escape);
    }
    EXPECT_EQ(program.ends, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(ui().siteField->text(), "r0");
}

} // namespace

namespace {

// With a real Qt program control, closing the window on the first turn of the event loop must make
// QApplication::exec return 0. The 5 second timer exits with 99, so a loop that never ends fails
// the test instead of hanging it.
TEST_F(NavigationTest, TheProgramEndsWhenTheWindowIsClosedByItsTitleBar)
{
    platform::QtProgramControl realProgram;
    open(1, &realProgram);
    form->showAtStart();
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // the loop did not end by itself
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
