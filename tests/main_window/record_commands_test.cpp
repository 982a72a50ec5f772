#include <functional>

#include <QTest>

#include "form1_fixture.h"
#include "main_window/form1_layout.h"
#include "platform/file_io.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

const QColor Locked(192, 192, 255);
const QColor Entry(255, 255, 192);

class RecordCommandsTest : public Form1Test {
protected:
    void start(int records)
    {
        open(records);
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void nouveau() { click("Command1"); }
    void modifier() { click("Command11"); }
    void enregistrer() { click("Command2"); }
    void supprimer(int answer)
    {
        messages.answers.push_back(answer);
        click("Command3");
    }
    void type(const char* fieldName, const char* text) { QTest::keyClicks(field(fieldName), text); }
    std::string shownSite() const { return field("Text5")->text().toStdString(); }

    // New, Modify, Save, Delete
    std::array<bool, 4> buttons() const
    {
        return {button("Command1")->isEnabled(), button("Command11")->isEnabled(), button("Command2")->isEnabled(),
                button("Command3")->isEnabled()};
    }
    void expectFields(bool unlocked) const
    {
        for (QWidget* w : std::initializer_list<QWidget*>{field("Text5"), field("Text2"), field("Text3"),
                                                          field("Text4"), notes()}) {
            EXPECT_EQ(w->isEnabled(), unlocked) << w->objectName().toStdString();
            EXPECT_EQ(w->palette().color(QPalette::Base), unlocked ? Entry : Locked) << w->objectName().toStdString();
        }
    }
    // The file cannot be written until writable() is called.
    void unwritable() { blocked.emplace(file, folder.path("moved")); }
    void writable() { blocked.reset(); }

    std::optional<UnwritableFolder> blocked;
};

enum class State { Browsing, AfterNew, AfterModify };
enum class Command { New, Modify, Save, DeleteNo };

struct Transition {
    const char* name;
    State from;
    Command command;
    std::array<bool, 4> buttons; // New, Modify, Save, Delete
    bool unlocked;
    bool focusOnSite; // moved there by the command
    bool pendingNew;
};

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

void PrintTo(const Transition& t, std::ostream* out)
{
    *out << t.name;
}

class StateTable : public RecordCommandsTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(StateTable, EachCommandFromEachState)
{
    const Transition& t = GetParam();
    start(3);
    if (t.from == State::AfterNew)
        nouveau();
    else if (t.from == State::AfterModify)
        modifier();
    button("Command10")->setFocus(); // so a move of the focus shows

    switch (t.command) {
    case Command::New: nouveau(); break;
    case Command::Modify: modifier(); break;
    case Command::Save: enregistrer(); break;
    case Command::DeleteNo: supprimer(platform::MsgBox::No); break;
    }
    EXPECT_EQ(buttons(), t.buttons);
    expectFields(t.unlocked);
    if (t.focusOnSite) {
        EXPECT_EQ(form->focusWidget(), field("Text5"));
    } else {
        EXPECT_NE(form->focusWidget(), field("Text5"));
    }
    EXPECT_EQ(form->recordSource().hasPendingNew(), t.pendingNew);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1", "r2"}));
}

INSTANTIATE_TEST_SUITE_P(RecordCommands, StateTable, ::testing::ValuesIn(transitions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordCommandsTest, NewTypedAndSavedIsAddedShownLockedAndFoundAgainByModify)
{
    start(2);
    nouveau();
    EXPECT_TRUE(field("Text5")->text().isEmpty());
    type("Text5", "nouveau site");
    type("Text4", "s3cret");
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1", "nouveau site"}));
    EXPECT_EQ(shownSite(), "nouveau site");
    EXPECT_EQ(field("Text4")->text(), "s3cret");
    expectFields(false);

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
    type("Text3", "+");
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
    EXPECT_EQ(form->focusWidget(), field("Text5"));
    type("Text5", "-edited");
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1-edited", "r2"}));
    EXPECT_EQ(shownSite(), "r1-edited");
}

TEST_F(RecordCommandsTest, SaveAfterModifyWithNoChangeWritesNothing)
{
    start(3);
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
    supprimer(platform::MsgBox::No);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].prompt, QStringLiteral("Etes vous certain de vouloir supprimer cet enregistrement ?"));
    EXPECT_EQ(messages.asked[0].title, QStringLiteral("Suppression..."));
    EXPECT_EQ(messages.asked[0].code, 36);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(shownSite(), "r0");
}

TEST_F(RecordCommandsTest, DeleteYesOnTheLastRecordShowsTheFirst)
{
    start(3);
    form->recordSource().MoveLast(0);
    supprimer(platform::MsgBox::Yes);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(shownSite(), "r0");
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, true, false, true})) << "Delete changes no button";
}

TEST_F(RecordCommandsTest, DeleteOfTheOnlyRecordLeavesTheTableEmpty)
{
    start(1);
    supprimer(platform::MsgBox::Yes);
    EXPECT_TRUE(namesOnDisk().empty());
    EXPECT_TRUE(shownSite().empty());
    EXPECT_TRUE(field("Text4")->text().isEmpty());
    // And on the empty table, another Delete fails silently.
    supprimer(platform::MsgBox::Yes);
    EXPECT_EQ(messages.asked.size(), 2u) << "only the two questions";
}

TEST_F(RecordCommandsTest, DeleteWhileEditingKeepsTheEditingState)
{
    start(3);
    form->recordSource().MoveNext();
    modifier();
    supprimer(platform::MsgBox::Yes);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r2"}));
    EXPECT_EQ(shownSite(), "r0");
    expectFields(true);
    EXPECT_EQ(buttons(), (std::array<bool, 4>{false, true, true, true}));
}

TEST_F(RecordCommandsTest, DeleteWhileANewRecordIsPendingDropsItAndDeletesNothing)
{
    start(2);
    nouveau();
    type("Text5", "being typed");
    supprimer(platform::MsgBox::Yes);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(shownSite(), "r0");
    EXPECT_FALSE(form->recordSource().hasPendingNew());
}

TEST_F(RecordCommandsTest, SaveOnAnEmptyTableFailsSilentlyWithTheButtonsSet)
{
    start(0);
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
    type("Text5", "nulle part");
    type("Text3", "moi");
    enregistrer();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'ont pas été enregistrées")));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("« Nouveau »")));
    EXPECT_EQ(shownSite(), "") << "not shown as a record";
    EXPECT_EQ(field("Text3")->text(), "");
    expectFields(false);
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, true, false, true}));
    EXPECT_TRUE(namesOnDisk().empty());
}

TEST_F(RecordCommandsTest, AFailingAddNewEndsNewSilentlyAndKeepsTheTypedRecord)
{
    start(1);
    nouveau();
    type("Text5", "first typed");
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
    type("Text5", "pas perdu");
    type("Text3", "moi");
    unwritable();
    enregistrer();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'a pas pu être enregistré")));
    expectFields(false);
    EXPECT_EQ(buttons(), (std::array<bool, 4>{true, true, false, true}));
    EXPECT_EQ(shownSite(), "pas perdu");
    EXPECT_EQ(field("Text3")->text(), "moi");
    EXPECT_TRUE(form->recordSource().hasPendingNew());

    writable();
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"r0"});
    modifier(); // nothing written yet: the typed record stays current
    EXPECT_EQ(shownSite(), "pas perdu");
    enregistrer();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "pas perdu"}));
    EXPECT_EQ(shownSite(), "pas perdu");
}

TEST_F(RecordCommandsTest, EnterWalksTheFieldsAndIsANewLineInTheNotes)
{
    start(1);
    nouveau();
    const auto enter = [&](QWidget* w, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(w, Qt::Key_Return, modifiers);
    };
    enter(field("Text5"));
    EXPECT_EQ(form->focusWidget(), field("Text2"));
    QTest::keyClick(field("Text2"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form->focusWidget(), field("Text3"));
    QTest::keyClick(field("Text3"), Qt::Key_A);
    EXPECT_EQ(form->focusWidget(), field("Text3")) << "other keys move nothing";
    enter(field("Text3"), Qt::ShiftModifier);
    EXPECT_EQ(form->focusWidget(), field("Text4")) << "the shift state is not read";
    enter(field("Text4"));
    EXPECT_EQ(form->focusWidget(), notes());
    QTest::keyClicks(notes(), "un");
    enter(notes());
    QTest::keyClicks(notes(), "deux");
    EXPECT_EQ(form->focusWidget(), notes());
    EXPECT_EQ(notes()->toPlainText(), "un\ndeux");
    EXPECT_EQ(program.ends, 0);
    EXPECT_TRUE(messages.asked.empty()) << "Enter pressed no button";
}

TEST_F(RecordCommandsTest, TabLeavesTheNotesForTheNextFieldAndTypesNothing)
{
    start(1);
    modifier();
    notes()->setFocus();
    QTest::keyClick(notes(), Qt::Key_Tab);
    EXPECT_EQ(form->focusWidget(), field("Text3")) << "the next control in the tab order";
    QTest::keyClick(field("Text3"), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form->focusWidget(), notes());
    EXPECT_FALSE(notes()->toPlainText().contains(QLatin1Char('\t')));
    EXPECT_FALSE(notes()->document()->isModified());
}

} // namespace
