// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/master_password_dialog.h"
#include "support/scripted_message_box.h"

using karvel::app::MasterPasswordDialog;
using karvel::platform::MsgBox;
using karvel::platform::MsgBoxAnswer;

namespace {

// The confirmation of a weak password; No unless scripted.
karvel::testing::ScriptedMessageBox messages;

// Copies the secure buffer's bytes into a std::string so that the password can be compared with a
// UTF-8 literal.
std::string bytesOf(const karvel::SecureBytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(MasterPasswordDialogTest, NewPasswordMustBeTypedTwiceAlike)
{
    MasterPasswordDialog dialog(MasterPasswordDialog::Mode::New, false, messages);
    dialog.show();
    // Before any input the problem label is hidden; isVisibleTo judges visibility relative to the
    // dialog, not the screen.
    EXPECT_FALSE(dialog.problemLabel()->isVisibleTo(&dialog));

    // keyClicks types ASCII only; insert() types the accented letters.
    dialog.passwordField()->insert(QStringLiteral("été 2026 à la mer, 7 îles"));
    // The confirmation differs from the password by a single digit (2025 against 2026), so OK must
    // leave the dialog open and show the mismatch message.
    dialog.confirmationField()->insert(QStringLiteral("été 2025 à la mer, 7 îles"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.problemLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.problemLabel()->text(), QStringLiteral("Les deux mots de passe ne sont pas identiques."));

    dialog.confirmationField()->clear();
    dialog.confirmationField()->insert(QStringLiteral("été 2026 à la mer, 7 îles"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // Accepted without any question: messages.asked stays empty, which shows that this password
    // was not judged weak.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.asked.empty()) << "a strong password asks nothing more";

    // takePassword hands over the password as UTF-8 bytes, after which both fields are expected to
    // be empty.
    EXPECT_EQ(bytesOf(dialog.takePassword()), "été 2026 à la mer, 7 îles");
    EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
    EXPECT_TRUE(dialog.confirmationField()->text().isEmpty());
}

TEST(MasterPasswordDialogTest, EmptyPasswordIsRefused)
{
    MasterPasswordDialog dialog(MasterPasswordDialog::Mode::Existing, false, messages);
    dialog.show();
    // Return in an empty field runs the same check as OK, so the dialog stays open with the
    // empty-password message.
    QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.problemLabel()->text(), QStringLiteral("Le mot de passe maître ne peut pas être vide."));
}

TEST(MasterPasswordDialogTest, SaysSoAfterAWrongPasswordAndMasksTheField)
{
    // The second constructor argument, true, opens the dialog after a wrong password, so the
    // problem label is shown from the start.
    MasterPasswordDialog dialog(MasterPasswordDialog::Mode::Existing, true, messages);
    dialog.show();
    EXPECT_TRUE(dialog.problemLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.problemLabel()->text(), QStringLiteral("Mot de passe incorrect. Essayez à nouveau."));
    EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
    // keyClicks is enough here because "secret" is plain ASCII.
    QTest::keyClicks(dialog.passwordField(), QStringLiteral("secret"));
    QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(bytesOf(dialog.takePassword()), "secret");
}

} // namespace

namespace {

TEST(MasterPasswordDialogTest, ANewPasswordShowsItsStrengthAsItIsTyped)
{
    // Each mode that sets a password, paired with the start of the weak-password question that
    // mode must ask.
    const struct {
        MasterPasswordDialog::Mode mode;
        const char* weak;
    } modes[] = {
        {MasterPasswordDialog::Mode::New, "Ce mot de passe maître est faible"},
        {MasterPasswordDialog::Mode::Change, "Ce mot de passe maître est faible"},
        {MasterPasswordDialog::Mode::NewDatabase, "Ce mot de passe est faible : il serait vite deviné, et quiconque "
                                                  "obtiendrait la base"},
    };
    // The same steps run for each mode on a fresh dialog, while the shared scripted message box is
    // reset before its answers are used.
    for (const auto& [mode, weak] : modes) {
        MasterPasswordDialog dialog(mode, false, messages);
        dialog.show();
        ASSERT_TRUE(dialog.strengthLabel());
        EXPECT_TRUE(dialog.strengthLabel()->text().isEmpty());
        // The strength updates as the field changes, without OK: "azerty" must read "faible" with
        // the bar below 40.
        dialog.passwordField()->insert(QStringLiteral("azerty"));
        EXPECT_TRUE(dialog.strengthLabel()->text().startsWith(QStringLiteral("faible")));
        EXPECT_LT(dialog.strengthBar()->value(), 40);
        // insert adds at the cursor, so the field now holds "azerty" followed by the long phrase,
        // which must rate above "faible" with the bar above 60.
        dialog.passwordField()->insert(QStringLiteral("-Quand9-les!poules%ont#des@dents"));
        EXPECT_FALSE(dialog.strengthLabel()->text().startsWith(QStringLiteral("faible")));
        EXPECT_GT(dialog.strengthBar()->value(), 60);
        // Weak is not refused, but asked about first, Non the default:
        // Enter leaves the box open; Oui takes it.
        dialog.passwordField()->clear();
        dialog.passwordField()->insert(QStringLiteral("azerty"));
        dialog.confirmationField()->insert(QStringLiteral("azerty"));
        // The record of questions is cleared so that the one question from this OK is the only one
        // counted; the answer No must keep the dialog open.
        messages.asked.clear();
        messages.answers = {MsgBoxAnswer::No};
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        ASSERT_EQ(messages.asked.size(), 1u);
        EXPECT_TRUE(messages.asked[0].prompt.contains(QString::fromUtf8(weak)))
            << messages.asked[0].prompt.toStdString();
        // The code is the sum of three flags: Yes and No buttons, the question icon, and the
        // second button (Non) as the default.
        EXPECT_EQ(messages.asked[0].code, MsgBox::YesNo + MsgBox::Question + MsgBox::DefaultButton2);
        EXPECT_TRUE(dialog.isVisible()) << "Non: the box stays open";
        EXPECT_EQ(dialog.passwordField()->text(), QStringLiteral("azerty"));
        messages.answers = {MsgBoxAnswer::Yes};
        // The same weak password with Yes scripted is accepted, so weakness only asks and never
        // refuses.
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Current mode is only constructed: it has neither a strength label nor a confirmation field.
    MasterPasswordDialog current(MasterPasswordDialog::Mode::Current, false, messages);
    EXPECT_EQ(current.strengthLabel(), nullptr);
    EXPECT_EQ(current.confirmationField(), nullptr);
}

// The password of a KeePass database to write: the box names the file and
// says that nothing is written in clear, where the clear-text exports warn.
TEST(MasterPasswordDialogTest, ADatabasesBoxNamesTheFileAndSaysNothingIsInClear)
{
    const QString file = QStringLiteral("/home/anne/Documents/téléphone.kdbx");
    // The file path follows a null parent, and the dialog must show it in one of its labels.
    MasterPasswordDialog dialog(MasterPasswordDialog::Mode::NewDatabase, false, messages, nullptr, file);
    QString shown;
    // Label texts are joined with '|', so each phrase can only match inside a single label.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        shown += label->text() + QLatin1Char('|');
    EXPECT_TRUE(shown.contains(file)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("aucun mot de passe n'y est écrit en clair"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Mot de passe de la base :"))) << shown.toStdString();
    // This dialog asks for the database's password, so the word "maître" must appear nowhere.
    EXPECT_FALSE(shown.contains(QStringLiteral("maître"))) << "not the register's password" << shown.toStdString();
    ASSERT_NE(dialog.confirmationField(), nullptr);
    dialog.show();
    QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Return with nothing typed gives the empty-password message worded for a database.
    EXPECT_EQ(dialog.problemLabel()->text(), QStringLiteral("Le mot de passe de la base ne peut pas être vide."));
}

// A conflict file comes unasked: the box says which file wants a password,
// and that nothing is lost without it.
TEST(MasterPasswordDialogTest, AConflictFilesBoxNamesTheFile)
{
    // A conflict-file name as a sync tool may write it; the dialog must show the whole path.
    const QString file = QStringLiteral("/home/anne/Sync/site.sync-conflict-20261213-101500-ABCDEFG.mdb");
    MasterPasswordDialog dialog(MasterPasswordDialog::Mode::ConflictFile, false, messages, nullptr, file);
    QString shown;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        shown += label->text();
    EXPECT_TRUE(shown.contains(file)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("elle reste à sa place"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Ce n'est pas le mot de passe maître de votre registre")))
        << shown.toStdString();
    // A conflict file is only opened, so no confirmation field is built.
    EXPECT_EQ(dialog.confirmationField(), nullptr);
    // Its name is the folder's writer's to choose: never read as markup.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().contains(file)) {
            // Each label showing the file name must use plain text, so markup in a name is shown
            // as typed.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }

    // "Ignorer toutes les copies" ends the box, no password given, and says
    // so for every conflict file; Annuler for this one alone.
    ASSERT_NE(dialog.askNoMoreButton(), nullptr);
    dialog.show();
    // The ask-no-more button closes the dialog as Rejected and records the choice in
    // askNoMoreChosen.
    QTest::mouseClick(dialog.askNoMoreButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.askNoMoreChosen());
    MasterPasswordDialog other(MasterPasswordDialog::Mode::OtherRegister, false, messages);
    // Only the conflict-file mode has that button; other modes return null.
    EXPECT_EQ(other.askNoMoreButton(), nullptr);
}

} // namespace
