// SPDX-License-Identifier: GPL-3.0-or-later
// The additions of daily use: copying with timed clearing, lock, a new
// master password, a generated password, shortcuts for the command buttons.
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include "main_window_fixture.h"
#include "platform/widgets/qt_secret_clipboard.h"
#include "site_register/password_generator.h"
#include "site_register/register_error.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

QClipboard* systemClipboard()
{
    return QGuiApplication::clipboard();
}

// True only when the clipboard has data whose PasswordManagerHint format holds exactly "secret".
// With no data at all it is false.
bool markedSecret()
{
    const QMimeData* data = systemClipboard()->mimeData();
    return data && data->data(QString::fromLatin1(platform::PasswordManagerHint)) == "secret";
}

class DailyUseTest : public MainWindowTest {
public:
    // The clipboard is cleared first so that text left by an earlier test cannot pass a check.
    void start(int records)
    {
        systemClipboard()->clear();
        open(records);
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
    }
    // Sends the key to whichever widget has the focus, or to the window when none has. Ctrl is the
    // default modifier.
    void keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), key, modifiers);
    }
    // Picks a field's own menu entry, as Qt names it in French ("Cop&ier").
    void chooseFromFieldMenu(const char* name)
    {
        QTimer::singleShot(0, [name] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->text().section(QLatin1Char('\t'), 0, 0) == QString::fromUtf8(name) && action->isEnabled()) {
                    menu->close();
                    action->trigger();
                    return;
                }
            ADD_FAILURE() << "no entry " << name;
            menu->close();
        });
    }
};

// One copy command: the key pressed with Ctrl, its menu entry, and what it copies from record r1.
struct CopyCase {
    const char* name;
    Qt::Key key;
    const char* menuEntry;
    const char* copied;
};

// Lets gtest print a case by its name.
void PrintTo(const CopyCase& c, std::ostream* out)
{
    *out << c.name;
}

const CopyCase copyCases[] = {
    {"UserName", Qt::Key_B, "Copier le nom", "user-r1"},
    {"Password", Qt::Key_C, "Copier le mot de passe", "pw-r1"},
    {"Address", Qt::Key_U, "Copier l'adresse", "http://r1.example.org"},
};

class CopyTest : public DailyUseTest, public ::testing::WithParamInterface<CopyCase> {};

// Copying must work the same way by key, by the menu of a locked field, by the menu of an open
// field, and by the list's menu. Each copy must be marked secret, and the key copy must be cleared
// within 2000 ms.
TEST_P(CopyTest, ByKeyByTheFieldsMenuAndByTheListsMenuMarkedAndClearedAfterTheDelay)
{
    const CopyCase& c = GetParam();
    start(3);
    form->recordSource().MoveNext(); // r1
    keys(c.key);
    EXPECT_EQ(systemClipboard()->text(), QString::fromUtf8(c.copied)) << "by its key, the fields locked";
    EXPECT_TRUE(markedSecret());
    EXPECT_TRUE(QTest::qWaitFor([] { return systemClipboard()->text().isEmpty(); }, 2000)) << "cleared after the delay";

    // The menu of a locked field (the window's, since the field takes no
    // input) and of an open one.
    chooseFromNextMenu(QString::fromUtf8(c.menuEntry));
    rightClick(form.get(), ui().userNameField->mapTo(form.get(), ui().userNameField->rect().center()));
    EXPECT_EQ(systemClipboard()->text(), QString::fromUtf8(c.copied));
    systemClipboard()->clear();
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton); // Modify: the fields open
    chooseFromNextMenu(QString::fromUtf8(c.menuEntry));
    // Emitting the signal runs the field's own menu handler without a real right click.
    emit ui().siteField->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(systemClipboard()->text(), QString::fromUtf8(c.copied));

    // A row of the list: that row's record, the current one left alone.
    systemClipboard()->clear();
    QTest::mouseClick(ui().listButton, Qt::LeftButton);
    chooseFromNextMenu(QString::fromUtf8(c.menuEntry));
    // Row 2 is r2, so the expected text is the r1 text with r1 replaced, for example "user-r1"
    // becomes "user-r2". The site field stays on r1.
    emit ui().siteList->customContextMenuRequested(
        ui().siteList->visualRect(ui().siteList->model()->index(2, 0)).center());
    EXPECT_EQ(systemClipboard()->text(),
              QString::fromUtf8(c.copied).replace(QStringLiteral("r1"), QStringLiteral("r2")));
    EXPECT_EQ(ui().siteField->text(), QStringLiteral("r1"));
}

INSTANTIATE_TEST_SUITE_P(DailyUse, CopyTest, ::testing::ValuesIn(copyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Clearing only takes back our own copy; text the user put on the clipboard afterwards is left
// alone.
TEST_F(DailyUseTest, WhatTheUserCopiedSinceIsNeverCleared)
{
    start(1);
    keys(Qt::Key_C);
    ASSERT_EQ(systemClipboard()->text(), QStringLiteral("pw-r0"));
    systemClipboard()->setText(QStringLiteral("copié ailleurs"));
    QTest::qWait(500);
    EXPECT_EQ(systemClipboard()->text(), QStringLiteral("copié ailleurs"));
}

// With a selection, Ctrl+C is the field's own unmarked copy. Without one, it is the window's
// command and copies the password.
TEST_F(DailyUseTest, CtrlCInAFieldWithASelectionCopiesTheSelection)
{
    start(1);
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton);
    ui().userNameField->setFocus();
    ui().userNameField->selectAll();
    keys(Qt::Key_C);
    EXPECT_EQ(systemClipboard()->text(), QStringLiteral("user-r0"));
    EXPECT_FALSE(markedSecret()) << "the field's own copy";
    ui().userNameField->deselect();
    keys(Qt::Key_C);
    EXPECT_EQ(systemClipboard()->text(), QStringLiteral("pw-r0")) << "no selection: the password";
}

// However it leaves the revealed password field, by its keys or by its own
// menu, the password is a secret on the clipboard: marked, then cleared.
TEST_F(DailyUseTest, ThePasswordFieldsOwnCopyAndCutAreSecretCopies)
{
    // Each way of copying out of the password field, with a flag telling whether it also empties
    // the field.
    const struct {
        const char* name;
        std::function<void(DailyUseTest&)> copy;
        bool cuts;
    } cases[] = {
        {"Ctrl+C", [](DailyUseTest& t) { t.keys(Qt::Key_C); }, false},
        {"Ctrl+Insert", [](DailyUseTest& t) { t.keys(Qt::Key_Insert); }, false},
        {"Ctrl+X", [](DailyUseTest& t) { t.keys(Qt::Key_X); }, true},
        {"Shift+Delete", [](DailyUseTest& t) { t.keys(Qt::Key_Delete, Qt::ShiftModifier); }, true},
        {"menu Copier",
         [](DailyUseTest& t) {
             t.chooseFromFieldMenu("Cop&ier");
             emit t.ui().passwordField->customContextMenuRequested(QPoint(2, 2));
         },
         false},
        {"menu Couper",
         [](DailyUseTest& t) {
             t.chooseFromFieldMenu("Co&uper");
             emit t.ui().passwordField->customContextMenuRequested(QPoint(2, 2));
         },
         true},
    };
    start(1);
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton); // Modify: the fields open
    // A QLineEdit in Password echo mode refuses copy and cut, so the field is revealed first.
    form->passwordReveal().setRevealed(true);
    for (const auto& c : cases) {
        systemClipboard()->clear();
        // The text, focus and selection are reset in each round, because the cut cases empty the
        // field.
        ui().passwordField->setText(QStringLiteral("pw-r0"));
        ui().passwordField->setFocus();
        ui().passwordField->selectAll();
        c.copy(*this);
        EXPECT_EQ(systemClipboard()->text(), QStringLiteral("pw-r0")) << c.name;
        EXPECT_TRUE(markedSecret()) << c.name;
        EXPECT_EQ(ui().passwordField->text().isEmpty(), c.cuts) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([] { return systemClipboard()->text().isEmpty(); }, 2000))
            << c.name << ": cleared after the delay";
    }
}

// The edit in progress must be written to the file before the lock. The lock must drop the key,
// the records, the fields, the list and the copied password. Unlocking with the right password
// must bring back the same record, the same edit state and the open list.
TEST_F(DailyUseTest, LockWritesWhatWasTypedForgetsEverythingAndTheRightPasswordBringsItBack)
{
    start(3);
    QTest::mouseClick(ui().listButton, Qt::LeftButton); // the list open
    form->recordSource().MoveNext();
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton); // Modify r1
    QTest::keyClicks(ui().userNameField, "-tape");
    keys(Qt::Key_C);
    const int listWidth = form->width();
    // Each entry is one answer to the unlock box; nullopt cancels it.
    passwords.unlock = {std::nullopt}; // the box is cancelled: the register stays locked
    keys(Qt::Key_L);
    EXPECT_TRUE(form->isLocked());
    EXPECT_TRUE(reg->locked());
    EXPECT_THROW(reg->key(), RegisterLocked) << "no key in memory";
    EXPECT_EQ(reg->table().count(), 0u) << "no record in memory";
    EXPECT_EQ(LockedRegister::read(file).unlock(password("pw")).table().read(2).Nom, "user-r1-tape")
        << "what was typed was written first";
    for (QWidget* field : std::initializer_list<QWidget*>{ui().siteField, ui().addressField, ui().userNameField,
                                                          ui().passwordField, ui().notesField})
        EXPECT_TRUE(field->property("plainText").toString().isEmpty() && qobject_cast<QLineEdit*>(field)
                        ? qobject_cast<QLineEdit*>(field)->text().isEmpty()
                        : true);
    EXPECT_TRUE(ui().siteField->text().isEmpty());
    EXPECT_TRUE(ui().notesField->toPlainText().isEmpty());
    EXPECT_EQ(ui().siteList->model(), nullptr) << "the list shows nothing";
    EXPECT_FALSE(ui().navigationBar->isEnabled());
    EXPECT_TRUE(systemClipboard()->text().isEmpty()) << "our copy taken back";
    keys(Qt::Key_C);
    EXPECT_TRUE(systemClipboard()->text().isEmpty()) << "nothing to copy while locked";

    // The wrong password "faux" makes the box ask again, which is why "unlock again" follows. The
    // first "unlock" in the expected list belongs to the cancelled box.
    passwords.unlock = {"faux", "pw"};
    keys(Qt::Key_L); // asks again
    EXPECT_EQ(passwords.asked, (std::vector<std::string>{"unlock", "unlock", "unlock again"}));
    EXPECT_FALSE(form->isLocked());
    EXPECT_EQ(ui().siteField->text(), QStringLiteral("r1")) << "the same record";
    EXPECT_EQ(ui().userNameField->text(), QStringLiteral("user-r1-tape"));
    EXPECT_TRUE(ui().siteField->isEnabled()) << "still open for entry, as before";
    EXPECT_FALSE(ui().newButton->isEnabled()) << "the buttons as before";
    EXPECT_TRUE(ui().saveButton->isEnabled());
    EXPECT_EQ(form->width(), listWidth) << "the list still open";
    EXPECT_EQ(ui().siteList->model()->rowCount(), 3);
}

// What does nothing while locked is greyed, and comes back as it was.
TEST_F(DailyUseTest, WhileLockedEveryCommandThatDoesNothingIsGreyed)
{
    // Records the enabled state of each command, then checks that the lock greys them all while
    // Quit, About, the list's close button and the always-on-top box still work. After unlocking,
    // each command returns to its old state, except Liste, because the list was closed meanwhile.
    start(2);
    QTest::mouseClick(ui().listButton, Qt::LeftButton); // the list open: Liste greyed already
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton); // Modify: Enregistrer enabled
    std::vector<std::pair<QWidget*, bool>> before;
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui().newButton, ui().saveButton, ui().deleteButton, ui().goButton, ui().backupButton, ui().restoreButton,
             ui().listButton, ui().modifyButton, ui().navigationBar, ui().siteList})
        before.emplace_back(control, control->isEnabled());
    passwords.unlock = {std::nullopt};
    keys(Qt::Key_L);
    ASSERT_TRUE(form->isLocked());
    for (const auto& [control, enabled] : before)
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui().quitButton, ui().aboutButton, ui().closeListButton, ui().alwaysOnTopBox})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString() << " works while locked";
    // Drawn greyed: the picture of a disabled button is grey and faint, even
    // one that is grey already (the floppy disk of "Enregistrer").
    const auto inkOf = [](const QImage& picture) {
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32); // colours not premultiplied
        double ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) * (255 - qGray(image.pixel(x, y))) / 255.0;
        return ink;
    };
    const QIcon floppy = ui().saveButton->icon();
    const QImage enabledLook = floppy.pixmap(ui().saveButton->iconSize(), QIcon::Normal).toImage();
    const QImage disabledLook = floppy.pixmap(ui().saveButton->iconSize(), QIcon::Disabled).toImage();
    EXPECT_LT(inkOf(disabledLook), inkOf(enabledLook) / 2) << "Enregistrer looks greyed";
    QTest::mouseClick(ui().closeListButton, Qt::LeftButton); // the list closed while locked
    EXPECT_FALSE(ui().listButton->isEnabled()) << "Liste stays greyed while locked";

    passwords.unlock = {"pw"};
    keys(Qt::Key_L);
    ASSERT_FALSE(form->isLocked());
    for (const auto& [control, enabled] : before) {
        if (control != ui().listButton) {
            EXPECT_EQ(control->isEnabled(), enabled) << control->objectName().toStdString();
        }
    }
    EXPECT_TRUE(ui().listButton->isEnabled()) << "the list was closed meanwhile: Liste opens it again";
}

// The window gets services that lock it after 150 ms idle. The unlock box is cancelled, so it
// stays locked, and Quit must still end the program exactly once.
TEST_F(DailyUseTest, TheRegisterLocksWhenIdleAndQuitWorksWhileLocked)
{
    systemClipboard()->clear();
    file = folder.path("karvel1/site.mdb");
    reg.emplace(numberedRegister(file, 1));
    main_window::MainWindowServices idleSoon = services(program);
    idleSoon.locksWhenIdleFor = std::chrono::milliseconds(150);
    passwords.unlock = {std::nullopt};
    form = std::make_unique<main_window::MainWindow>(*reg, idleSoon);
    form->showAtStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isLocked(); }, 3000));
    QTest::mouseClick(ui().quitButton, Qt::LeftButton);
    EXPECT_EQ(program.ends, 1);
}

// While UnwritableFolder is in scope, writing the file fails. The lock must then be refused with
// one message, and the typed "x" must stay in the field.
TEST_F(DailyUseTest, ALockWhoseWriteFailsIsSaidAndDoesNotHappen)
{
    start(1);
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton);
    QTest::keyClicks(ui().userNameField, "x");
    {
        UnwritableFolder blocked(file, folder.path("moved"));
        keys(Qt::Key_L);
    }
    EXPECT_FALSE(form->isLocked());
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'a pas été verrouillé")));
    EXPECT_EQ(ui().userNameField->text(), QStringLiteral("user-r0x"));
}

// The current password is asked until the right one is given, then the new one. The file must open
// only with the new password and must carry a salt other than the default KdfParams one.
TEST_F(DailyUseTest, ANewMasterPasswordReplacesTheOldOneInOneSave)
{
    start(2);
    passwords.current = {"faux", "pw"};
    passwords.fresh = {"nouveau secret"};
    keys(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(passwords.asked, (std::vector<std::string>{"current", "current again", "new"}));
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("a été changé")));
    EXPECT_THROW(LockedRegister::read(file).unlock(password("pw")), WrongPassword);
    EXPECT_EQ(LockedRegister::read(file).unlock(password("nouveau secret")).table().count(), 2u);
    EXPECT_NE(LockedRegister::read(file).kdf().salt, KdfParams{}.salt);

    // A failed save leaves the old file and the old password working.
    passwords.asked.clear();
    messages.asked.clear();
    passwords.current = {"nouveau secret"};
    passwords.fresh = {"encore un autre"};
    // The file's bytes before the attempt; a failed change must leave them unchanged.
    const auto before = platform::readWholeFile(file);
    {
        UnwritableFolder blocked(file, folder.path("moved"));
        keys(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    }
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'a pas été changé")));
    EXPECT_EQ(platform::readWholeFile(file), before);
    // Saving a new record afterwards shows that the window still writes under "nouveau secret",
    // the password in the file, giving 3 records.
    QTest::mouseClick(ui().newButton, Qt::LeftButton);
    QTest::keyClicks(ui().siteField, "apres");
    QTest::mouseClick(ui().saveButton, Qt::LeftButton);
    EXPECT_EQ(LockedRegister::read(file).unlock(password("nouveau secret")).table().count(), 3u)
        << "the register goes on under the password that is in the file";
}

// The generated password must be 20 characters long and stay masked in the field. After Save, the
// file must hold it for record 1.
TEST_F(DailyUseTest, TheGeneratorFillsTheOpenPasswordFieldMasked)
{
    start(1);
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton);
    chooseFromNextMenu(QStringLiteral("Générer un mot de passe"));
    emit ui().passwordField->customContextMenuRequested(QPoint(2, 2));
    const QString generated = ui().passwordField->text();
    EXPECT_EQ(generated.size(), 20);
    EXPECT_EQ(ui().passwordField->echoMode(), QLineEdit::Password);
    QTest::mouseClick(ui().saveButton, Qt::LeftButton);
    EXPECT_EQ(QString::fromStdString(LockedRegister::read(file).unlock(password("pw")).table().read(1).Passe),
              generated);
}

// done tells whether the button's effect has happened. disable, when present, puts the window in a
// state where that button is disabled.
struct ShortcutCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<bool(DailyUseTest&)> done;
    std::function<void(DailyUseTest&)> disable; // makes its button disabled
};

void PrintTo(const ShortcutCase& c, std::ostream* out)
{
    *out << c.name;
}

const ShortcutCase shortcutCases[] = {
    {"NouveauCtrlN", Qt::Key_N, Qt::ControlModifier,
     [](DailyUseTest& t) { return t.form->recordSource().hasPendingNew(); },
     [](DailyUseTest& t) { QTest::mouseClick(t.ui().modifyButton, Qt::LeftButton); }},
    {"ModifierCtrlE", Qt::Key_E, Qt::ControlModifier, [](DailyUseTest& t) { return t.ui().siteField->isEnabled(); },
     [](DailyUseTest& t) {
         // New greys Modify. Refresh drops the pending new record while the fields stay open, so
         // the site field is disabled by hand to make done read false before the key.
         QTest::mouseClick(t.ui().newButton, Qt::LeftButton);
         t.form->recordSource().Refresh(); // nothing pending, the fields still open
         t.ui().siteField->setEnabled(false);
     }},
    {"EnregistrerCtrlS", Qt::Key_S, Qt::ControlModifier,
     [](DailyUseTest& t) { return !t.ui().saveButton->isEnabled() && t.ui().newButton->isEnabled(); }, nullptr},
    {"SupprimerCtrlSuppr", Qt::Key_Delete, Qt::ControlModifier,
     [](DailyUseTest& t) { return t.messages.asked.size() == 1; },
     [](DailyUseTest& t) { t.ui().deleteButton->setEnabled(false); }},
    {"AvantProposF1", Qt::Key_F1, Qt::NoModifier, [](DailyUseTest& t) { return t.about.window() != nullptr; },
     [](DailyUseTest& t) { t.ui().aboutButton->setEnabled(false); }},
};

class ShortcutTest : public DailyUseTest, public ::testing::WithParamInterface<ShortcutCase> {};

// When a disable step exists, the shortcut must leave done as it was. The window, the register and
// the file are then dropped and rebuilt by start(2), so the enabled half starts from a fresh
// window.
TEST_P(ShortcutTest, RunsItsButtonsHandlerAndNeverADisabledButton)
{
    const ShortcutCase& c = GetParam();
    start(2);
    if (c.disable) {
        c.disable(*this);
        messages.asked.clear();
        const bool before = c.done(*this);
        keys(c.key, c.modifiers);
        EXPECT_EQ(c.done(*this), before) << "a disabled button's shortcut does nothing";
        form.reset();
        reg.reset();
        std::filesystem::remove(file);
        start(2);
    }
    // Save is disabled until Modify opens the fields, so its case has no disable step of its own.
    if (c.key == Qt::Key_S)
        QTest::mouseClick(ui().modifyButton, Qt::LeftButton); // Save needs an edit to be enabled
    keys(c.key, c.modifiers);
    EXPECT_TRUE(c.done(*this));
}

INSTANTIATE_TEST_SUITE_P(DailyUse, ShortcutTest, ::testing::ValuesIn(shortcutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each command button's tooltip must name its shortcut. For Supprimer, only the "Ctrl+" part is
// checked.
TEST_F(DailyUseTest, TheButtonsTooltipsNameTheirKeys)
{
    start(1);
    EXPECT_TRUE(ui().newButton->toolTip().contains(QStringLiteral("Ctrl+N")));
    EXPECT_TRUE(ui().saveButton->toolTip().contains(QStringLiteral("Ctrl+S")));
    EXPECT_TRUE(ui().modifyButton->toolTip().contains(QStringLiteral("Ctrl+E")));
    EXPECT_TRUE(ui().deleteButton->toolTip().contains(QStringLiteral("Ctrl+")));
    EXPECT_TRUE(ui().aboutButton->toolTip().contains(QStringLiteral("F1")));
}

} // namespace
