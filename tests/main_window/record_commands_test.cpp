// SPDX-License-Identifier: GPL-3.0-or-later
#include <functional>

#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "main_window/main_window_layout.h"
#include "main_window_fixture.h"
#include "platform/file_io.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// The Base palette colours that expectFields requires of every field: Locked while the fields are
// disabled, Entry while they are open for typing.
const QColor Locked(192, 192, 255);
const QColor Entry(255, 255, 192);

// The helpers are named after the window's French commands (Nouveau, Modifier, Enregistrer,
// Supprimer) and click the buttons as a user would, so each command passes through the button's
// enabled state and its click handler.
class RecordCommandsTest : public MainWindowTest {
protected:
    void start(int records)
    {
        open(records);
        form->showAtStart();
        // The window is made active so that focus moves and key clicks reach its controls;
        // focusWidget checks depend on this.
        QApplication::setActiveWindow(form.get());
    }
    void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
    void nouveau() { click(ui().newButton); }
    void modifier() { click(ui().modifyButton); }
    void enregistrer() { click(ui().saveButton); }
    // The answer is queued before the click because the Delete click asks its question while it
    // runs; each question takes one queued answer.
    void supprimer(platform::MsgBoxAnswer answer)
    {
        messages.answers.push_back(answer);
        click(ui().deleteButton);
    }
    void type(QLineEdit* field, const char* text) { QTest::keyClicks(field, text); }
    std::string shownSite() const { return ui().siteField->text().toStdString(); }

    // New, Modify, Save, Delete
    std::array<bool, 4> buttons() const
    {
        return {ui().newButton->isEnabled(), ui().modifyButton->isEnabled(), ui().saveButton->isEnabled(),
                ui().deleteButton->isEnabled()};
    }
    // All five fields are checked for both the enabled state and the Base colour, and each failure
    // names the field by its objectName.
    void expectFields(bool unlocked) const
    {
        for (QWidget* w : std::initializer_list<QWidget*>{ui().siteField, ui().addressField, ui().userNameField,
                                                          ui().passwordField, ui().notesField}) {
            EXPECT_EQ(w->isEnabled(), unlocked) << w->objectName().toStdString();
            EXPECT_EQ(w->palette().color(QPalette::Base), unlocked ? Entry : Locked) << w->objectName().toStdString();
        }
    }
    // The file cannot be written until writable() is called.
    void unwritable() { blocked.emplace(file, folder.path("moved")); }
    void writable() { blocked.reset(); }

    // An optional, so a test can block and unblock writing several times; the block also ends when
    // the fixture is destroyed.
    std::optional<UnwritableFolder> blocked;
};

// The state the window is put in before the command under test: AfterNew and AfterModify are each
// reached by one click of New or Modify from browsing.
enum class State { Browsing, AfterNew, AfterModify };
// DeleteNo is Delete answered No, so the record stays and only the effect on the window's state is
// tested.
enum class Command { New, Modify, Save, DeleteNo };

// One row of the table: a starting state, a command, and the window's expected state after the
// command.
struct Transition {
    const char* name;
    State from;
    Command command;
    std::array<bool, 4> buttons; // New, Modify, Save, Delete
    bool unlocked;
    bool focusOnSite; // moved there by the command
    // Whether the record source still holds a new record that has not been written.
    bool pendingNew;
};

// Rows whose command button is disabled in the starting state check that the click changes
// nothing. For example, in ModifyIsOffAfterNew the buttons stay as New left them (New on, Modify
// off) and the new record stays pending.
const Transition transitions[] = {
    {"NewFromBrowsing", State::Browsing, Command::New, {true, false, true, true}, true, true, true},
    {"NewAgainAfterNew", State::AfterNew, Command::New, {true, false, true, true}, true, true, true},
    {"NewIsOffAfterModify", State::AfterModify, Command::New, {false, true, true, true}, true, false, false},
    {"ModifyFromBrowsing", State::Browsing, Command::Modify, {false, true, true, true}, true, true, false},
    {"ModifyAgainAfterModify", State::AfterModify, Command::Modify, {false, true, true, true}, true, true, false},
    {"ModifyIsOffAfterNew", State::AfterNew, Command::Modify, {true, false, true, true}, true, false, true},
    {"SaveIsOffWhileBrowsing", State::Browsing, Command::Save, {true, true, false, true}, false, false, false},
    {"SaveAfterNew", State::AfterNew, Command::Save, {true, true, false, true}, false, false, false},
    {"SaveAfterModify", State::AfterModify, Command::Save, {true, true, false, true}, false, false, false},
    {"DeleteNoWhileBrowsing", State::Browsing, Command::DeleteNo, {true, true, false, true}, false, false, false},
    {"DeleteNoAfterNew", State::AfterNew, Command::DeleteNo, {true, false, true, true}, true, false, true},
    {"DeleteNoAfterModify", State::AfterModify, Command::DeleteNo, {false, true, true, true}, true, false, false},
};

// gtest calls this to print a parameter in failure messages, so a failing row is named instead of
// being dumped as bytes.
void PrintTo(const Transition& t, std::ostream* out)
{
    *out << t.name;
}

class StateTable : public RecordCommandsTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(StateTable, EachCommandFromEachState)
{
    const Transition& t = GetParam();
    // Three records are opened, and the check of the names on disk at the end expects exactly r0,
    // r1 and r2.
    start(3);
    if (t.from == State::AfterNew)
        nouveau();
    else if (t.from == State::AfterModify)
        modifier();
    // With focus parked elsewhere, a command that moves focus to the site field can be told apart
    // from one that leaves it.
    ui().closeListButton->setFocus(); // so a move of the focus shows

    switch (t.command) {
    case Command::New: nouveau(); break;
    case Command::Modify: modifier(); break;
    case Command::Save: enregistrer(); break;
    case Command::DeleteNo: supprimer(platform::MsgBoxAnswer::No); break;
    }
    EXPECT_EQ(buttons(), t.buttons);
    expectFields(t.unlocked);
    if (t.focusOnSite) {
        EXPECT_EQ(form->focusWidget(), ui().siteField);
    } else {
        EXPECT_NE(form->focusWidget(), ui().siteField);
    }
    EXPECT_EQ(form->recordSource().hasPendingNew(), t.pendingNew);
    // No row changes the file: nothing is typed, so Save after New adds nothing, Save after Modify
    // writes nothing, and Delete answered No keeps every record.
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1", "r2"}));
}

// The generator makes each row's name the suffix of the test name, as in
// StateTable.EachCommandFromEachState/NewFromBrowsing.
INSTANTIATE_TEST_SUITE_P(RecordCommands, StateTable, ::testing::ValuesIn(transitions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordCommandsTest, NewTypedAndSavedIsAddedShownLockedAndFoundAgainByModify)
{
    start(2);
    nouveau();
    EXPECT_TRUE(ui().siteField->text().isEmpty());
    type(ui().siteField, "nouveau site");
    type(ui().passwordField, "s3cret");
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1", "nouveau site"}));
    EXPECT_EQ(shownSite(), "nouveau site");
    EXPECT_EQ(ui().passwordField->text(), "s3cret");
    expectFields(false);

    // Browsing moves away from the saved record, so the following Modify shows that the window
    // returns to the record last written, not to the one on screen.
    form->recordSource().MoveFirst();
    EXPECT_EQ(shownSite(), "r0");
    modifier();
    EXPECT_EQ(shownSite(), "nouveau site") << "Modify returns to the record last written";
    expectFields(true);
}

TEST_F(RecordCommandsTest, NewThenSaveWithNothingTypedAddsNothing)
{
    start(3);
    nouveau();
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1", "r2"}));
    EXPECT_EQ(shownSite(), "r2") << "nothing written since the table was opened: the last record";
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, true, false, true}));
    expectFields(false);
    EXPECT_TRUE(messages.asked.empty());

    // Once a record has been written, the same sequence comes back to it.
    form->recordSource().MoveFirst();
    modifier();
    type(ui().userNameField, "+");
    enregistrer();
    nouveau();
    enregistrer();
    EXPECT_EQ(shownSite(), "r0");
}

TEST_F(RecordCommandsTest, ModifyAsTheFirstCommandEditsTheRecordShown)
{
    start(3);
    form->recordSource().MoveNext();
    modifier();
    EXPECT_EQ(shownSite(), "r1");
    expectFields(true);
    EXPECT_EQ(form->focusWidget(), ui().siteField);
    type(ui().siteField, "-edited");
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1-edited", "r2"}));
    EXPECT_EQ(shownSite(), "r1-edited");
}

TEST_F(RecordCommandsTest, SaveAfterModifyWithNoChangeWritesNothing)
{
    start(3);
    // The whole file is read as bytes before and after, so even a rewrite with identical records
    // would show.
    const auto before = platform::readWholeFile(file);
    modifier();
    enregistrer();
    EXPECT_EQ(platform::readWholeFile(file), before);
    EXPECT_EQ(shownSite(), "r2");
    expectFields(false);
}

TEST_F(RecordCommandsTest, DeleteAsksAndNoChangesNothing)
{
    start(2);
    supprimer(platform::MsgBoxAnswer::No);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].prompt, QStringLiteral("Etes vous certain de vouloir supprimer cet enregistrement ?"));
    EXPECT_EQ(messages.asked[0].title, QStringLiteral("Suppression..."));
    // The code adds the button set and the icon, as message box codes do.
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::YesNo + platform::MsgBox::Question);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(shownSite(), "r0");
}

TEST_F(RecordCommandsTest, DeleteYesOnTheLastRecordShowsTheFirst)
{
    start(3);
    // Deleting the last of three records shows the first, not the new last.
    form->recordSource().MoveLast();
    supprimer(platform::MsgBoxAnswer::Yes);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(shownSite(), "r0");
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, true, false, true})) << "Delete changes no button";
}

TEST_F(RecordCommandsTest, DeleteOfTheOnlyRecordLeavesTheTableEmpty)
{
    start(1);
    supprimer(platform::MsgBoxAnswer::Yes);
    EXPECT_TRUE(namesOnDisk().empty());
    EXPECT_TRUE(shownSite().empty());
    EXPECT_TRUE(ui().passwordField->text().isEmpty());
    // And on the empty table, another Delete fails silently.
    supprimer(platform::MsgBoxAnswer::Yes);
    // The first Delete asks and removes the only record; the second still asks but then does
    // nothing and says nothing, so two questions in all.
    EXPECT_EQ(messages.asked.size(), 2u) << "only the two questions";
}

TEST_F(RecordCommandsTest, DeleteWhileEditingKeepsTheEditingState)
{
    start(3);
    form->recordSource().MoveNext();
    // Modify is taken on r1, the record that Yes then deletes; afterwards r0 is shown and the
    // fields and buttons stay as Modify left them.
    modifier();
    supprimer(platform::MsgBoxAnswer::Yes);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r2"}));
    EXPECT_EQ(shownSite(), "r0");
    expectFields(true);
    EXPECT_EQ(buttons(), (std::array<bool, 4>{false, true, true, true}));
}

TEST_F(RecordCommandsTest, DeleteWhileANewRecordIsPendingDropsItAndDeletesNothing)
{
    start(2);
    nouveau();
    type(ui().siteField, "being typed");
    // Yes drops the pending new record instead of deleting the stored record; both stored records
    // stay on disk.
    supprimer(platform::MsgBoxAnswer::Yes);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(shownSite(), "r0");
    EXPECT_FALSE(form->recordSource().hasPendingNew());
}

TEST_F(RecordCommandsTest, SaveOnAnEmptyTableFailsSilentlyWithTheButtonsSet)
{
    start(0);
    // With nothing typed, Modify followed by Save on an empty table ends editing without any
    // message; the next test types values in the same situation.
    modifier();
    enregistrer();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, true, false, true}));
    expectFields(false);
}

TEST_F(RecordCommandsTest, ModifyOnAnEmptyRegisterSaysTheTypedValuesWereNotStored)
{
    start(0);
    modifier();
    type(ui().siteField, "nulle part");
    type(ui().userNameField, "moi");
    enregistrer();
    ASSERT_EQ(messages.asked.size(), 1u);
    // Here values were typed but there was no record to hold them, so a Stop message says they
    // were not stored and points to the « Nouveau » command.
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'ont pas été enregistrées")));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("« Nouveau »")));
    EXPECT_EQ(shownSite(), "") << "not shown as a record";
    EXPECT_EQ(ui().userNameField->text(), "");
    expectFields(false);
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, true, false, true}));
    EXPECT_TRUE(namesOnDisk().empty());
}

TEST_F(RecordCommandsTest, AFailingAddNewEndsNewSilentlyAndKeepsTheTypedRecord)
{
    start(1);
    nouveau();
    type(ui().siteField, "first typed");
    // Writing is blocked only after the first New; the second New must write that pending record
    // and fails.
    unwritable();
    nouveau(); // writes the pending record first, which fails
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, false, true, true}));
    expectFields(true);
    EXPECT_EQ(shownSite(), "first typed");
    writable();
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "first typed"}));
}

TEST_F(RecordCommandsTest, AFailedSaveIsSaidAndTheTypedRecordWaitsForTheNextWrite)
{
    start(1);
    nouveau();
    type(ui().siteField, "pas perdu");
    type(ui().userNameField, "moi");
    // The failed save locks the fields but keeps the typed record pending, so a later Modify and
    // Save can write it.
    unwritable();
    enregistrer();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'a pas pu être enregistré")));
    expectFields(false);
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, true, false, true}));
    EXPECT_EQ(shownSite(), "pas perdu");
    EXPECT_EQ(ui().userNameField->text(), "moi");
    EXPECT_TRUE(form->recordSource().hasPendingNew());

    writable();
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"r0"});
    modifier(); // nothing written yet: the typed record stays current
    EXPECT_EQ(shownSite(), "pas perdu");
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "pas perdu"}));
    EXPECT_EQ(shownSite(), "pas perdu");
}

TEST_F(RecordCommandsTest, AFailedDeleteIsSaidAndTheRecordStays)
{
    start(2);
    // Only the write is blocked: the question is asked and answered Yes, and the failure then adds
    // a second, Stop message.
    unwritable();
    supprimer(platform::MsgBoxAnswer::Yes);
    ASSERT_EQ(messages.asked.size(), 2u) << "the question, then why nothing was deleted";
    EXPECT_EQ(messages.asked[1].code, platform::MsgBox::Stop);
    EXPECT_TRUE(messages.asked[1].prompt.contains(QStringLiteral("n'a pas été supprimé")))
        << messages.asked[1].prompt.toStdString();
    EXPECT_EQ(shownSite(), "r0");
    EXPECT_EQ(form->recordSource().recordCount(), 2u);

    writable();
    supprimer(platform::MsgBoxAnswer::Yes);
    EXPECT_EQ(messages.asked.size(), 3u) << "deleted without a word this time";
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"r1"});
}

TEST_F(RecordCommandsTest, ASaveThatMeetsAnotherInstancesLockWaitsUnderTheBusyBoxAndCanBeLeft)
{
    start(1);
    // Another instance is played by taking an exclusive flock on the register's lock file. flock
    // locks belong to the open file description, so this descriptor conflicts with the one the
    // window opens even within one process.
    const std::string lockFile = file.string() + ".lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    nouveau();
    type(ui().siteField, "en attente");
    // Set before the save, this makes the busy box report that the user left it, so the wait for
    // the lock ends.
    work.cancel = true; // the user leaves the busy box
    enregistrer();
    ASSERT_EQ(work.said.size(), 1U) << "no busy box while the lock was held";
    EXPECT_TRUE(work.said[0].contains(QStringLiteral("attend")));
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("cessé d'attendre le verrou")))
        << messages.asked[0].prompt.toStdString();
    EXPECT_TRUE(messages.asked[0].prompt.contains(QString::fromStdString(lockFile)));
    EXPECT_EQ(shownSite(), "en attente");
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"r0"});

    ::close(held);
    work.cancel = false;
    modifier();
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "en attente"}));
}

// Notes of any length a record may hold: a pasted key or a base64 blob of a
// megabyte used to freeze the window while Qt laid it out.
TEST_F(RecordCommandsTest, LongNotesAreShownWithoutAFreezeAndKeptWhole)
{
    // The blob is 2^20 = 1,048,576 characters. Every seventh character is replaced by a letter
    // that changes with its position (index 0 'a', 7 'h', 14 'o'), so comparing a prefix or the
    // whole text can catch a shift or a cut.
    std::string blob(std::size_t{1} << 20, 'A');
    for (std::size_t i = 0; i < blob.size(); i += 7)
        blob[i] = static_cast<char>('a' + i % 26);
    const std::string key(5000, 'K'); // a run without a space, within what is shown whole
    // A register of its own is made instead of open(), so that it holds these two records with
    // their long notes.
    file = folder.path("karvel1/site.mdb");
    reg.emplace(SiteRegister::create(file, password("pw"), fastKdf()));
    reg->addMany(std::vector<SiteRecord>{{"blob", "", "", "", blob}, {"clé", "", "", "", "début\n" + key}});
    form = std::make_unique<main_window::MainWindow>(*reg, services(program));
    form->showAtStart();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();

    // The megabyte: its beginning, read-only, and a line that says so.
    const QString shown = ui().notesField->toPlainText();
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(blob.substr(0, 100))));
    // Only a beginning of the notes is shown: fewer than 40,000 characters out of 1,048,576.
    EXPECT_LT(shown.size(), 40'000);
    // The count is formatted with QLocale, so the expected line uses the same digit grouping as
    // the window.
    EXPECT_TRUE(shown.contains(QStringLiteral("Ces notes comptent %1 caractères").arg(QLocale().toString(1 << 20))))
        << shown.right(200).toStdString();
    EXPECT_TRUE(ui().notesField->isReadOnly());
    EXPECT_EQ(ui().notesField->wordWrapMode(), QTextOption::WrapAnywhere);
    // Changed elsewhere and saved: the notes stay whole.
    modifier();
    ui().siteField->selectAll();
    type(ui().siteField, "blob change");
    // Typing goes into read-only notes and changes nothing, so the saved notes must still equal
    // the whole blob and not the shortened text on screen.
    QTest::keyClicks(ui().notesField, "perdu ?");
    enregistrer();
    const SiteRegister onDisk = LockedRegister::read(file).unlock(password("pw"));
    EXPECT_EQ(onDisk.table().read(onDisk.table().bookmarkAt(0)).site, "blob change");
    EXPECT_TRUE(onDisk.table().read(onDisk.table().bookmarkAt(0)).notes == blob) << "the notes were not kept whole";

    // The long run: shown whole and editable, wrapped anywhere.
    QTest::keyClick(form.get(), Qt::Key_End, Qt::AltModifier);
    EXPECT_EQ(ui().notesField->toPlainText(), QString::fromStdString("début\n" + key));
    EXPECT_FALSE(ui().notesField->isReadOnly());
    EXPECT_EQ(ui().notesField->wordWrapMode(), QTextOption::WrapAnywhere);

    // A new record's notes wrap at their words, until such a run is pasted.
    nouveau();
    EXPECT_EQ(ui().notesField->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    type(ui().siteField, "colle");
    ui().notesField->setFocus();
    ui().notesField->insertPlainText(QString::fromStdString(key));
    // Pasting the long run switches the new record's notes from word wrapping to wrapping
    // anywhere.
    EXPECT_EQ(ui().notesField->wordWrapMode(), QTextOption::WrapAnywhere);
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"blob change", "clé", "colle"}));
}

TEST_F(RecordCommandsTest, EnterWalksTheFieldsAndIsANewLineInTheNotes)
{
    start(1);
    nouveau();
    const auto enter = [&](QWidget* w, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(w, Qt::Key_Return, modifiers);
    };
    enter(ui().siteField);
    EXPECT_EQ(form->focusWidget(), ui().addressField);
    // Enter from the keypad moves focus like Return.
    QTest::keyClick(ui().addressField, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form->focusWidget(), ui().userNameField);
    QTest::keyClick(ui().userNameField, Qt::Key_A);
    EXPECT_EQ(form->focusWidget(), ui().userNameField) << "other keys move nothing";
    enter(ui().userNameField, Qt::ShiftModifier);
    EXPECT_EQ(form->focusWidget(), ui().passwordField) << "the shift state is not read";
    enter(ui().passwordField);
    EXPECT_EQ(form->focusWidget(), ui().notesField);
    QTest::keyClicks(ui().notesField, "un");
    enter(ui().notesField);
    QTest::keyClicks(ui().notesField, "deux");
    EXPECT_EQ(form->focusWidget(), ui().notesField);
    EXPECT_EQ(ui().notesField->toPlainText(), "un\ndeux");
    // Enter neither ended the program nor clicked a button that would ask a question.
    EXPECT_EQ(program.ends, 0);
    EXPECT_TRUE(messages.asked.empty()) << "Enter pressed no button";
}

TEST_F(RecordCommandsTest, TabLeavesTheNotesForTheNextFieldAndTypesNothing)
{
    start(1);
    modifier();
    ui().notesField->setFocus();
    QTest::keyClick(ui().notesField, Qt::Key_Tab);
    // Tab moves focus out of the notes instead of typing a tab character; Backtab returns to the
    // notes.
    EXPECT_EQ(form->focusWidget(), ui().userNameField) << "the next control in the tab order";
    QTest::keyClick(ui().userNameField, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form->focusWidget(), ui().notesField);
    EXPECT_FALSE(ui().notesField->toPlainText().contains(QLatin1Char('\t')));
    // Neither key changed the notes' document.
    EXPECT_FALSE(ui().notesField->document()->isModified());
}

} // namespace
