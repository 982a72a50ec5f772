// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/master_password_dialog.h"

using karvel::app::MasterPasswordDialog;

namespace {

std::string bytesOf(const karvel::SecureBytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(MasterPasswordDialogTest, NewPasswordMustBeTypedTwiceAlike)
{
    MasterPasswordDialog dialog(MasterPasswordDialog::Mode::New, false);
    dialog.show();
    EXPECT_FALSE(dialog.problemLabel()->isVisibleTo(&dialog));

    // keyClicks types ASCII only; insert() types the accented letters.
    dialog.passwordField()->insert(QStringLiteral("été 2026"));
    dialog.confirmationField()->insert(QStringLiteral("été 2025"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.problemLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.problemLabel()->text(), QStringLiteral("Les deux mots de passe ne sont pas identiques."));

    dialog.confirmationField()->clear();
    dialog.confirmationField()->insert(QStringLiteral("été 2026"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    EXPECT_EQ(bytesOf(dialog.takePassword()), "été 2026");
    EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
    EXPECT_TRUE(dialog.confirmationField()->text().isEmpty());
}

TEST(MasterPasswordDialogTest, EmptyPasswordIsRefused)
{
    MasterPasswordDialog dialog(MasterPasswordDialog::Mode::Existing, false);
    dialog.show();
    QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.problemLabel()->text(), QStringLiteral("Le mot de passe maître ne peut pas être vide."));
}

TEST(MasterPasswordDialogTest, SaysSoAfterAWrongPasswordAndMasksTheField)
{
    MasterPasswordDialog dialog(MasterPasswordDialog::Mode::Existing, true);
    dialog.show();
    EXPECT_TRUE(dialog.problemLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.problemLabel()->text(), QStringLiteral("Mot de passe incorrect. Essayez à nouveau."));
    EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog.passwordField(), QStringLiteral("secret"));
    QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(bytesOf(dialog.takePassword()), "secret");
}

} // namespace

namespace {

TEST(MasterPasswordDialogTest, ANewPasswordShowsItsStrengthAsItIsTyped)
{
    for (const auto mode : {MasterPasswordDialog::Mode::New, MasterPasswordDialog::Mode::Change}) {
        MasterPasswordDialog dialog(mode, false);
        dialog.show();
        ASSERT_TRUE(dialog.strengthLabel());
        EXPECT_TRUE(dialog.strengthLabel()->text().isEmpty());
        dialog.passwordField()->insert(QStringLiteral("azerty"));
        EXPECT_TRUE(dialog.strengthLabel()->text().startsWith(QStringLiteral("faible")));
        EXPECT_LT(dialog.strengthBar()->value(), 40);
        dialog.passwordField()->insert(QStringLiteral("-Quand9-les!poules%ont#des@dents"));
        EXPECT_FALSE(dialog.strengthLabel()->text().startsWith(QStringLiteral("faible")));
        EXPECT_GT(dialog.strengthBar()->value(), 60);
        // Weak is said, not refused: only an empty password is.
        dialog.passwordField()->clear();
        dialog.passwordField()->insert(QStringLiteral("azerty"));
        dialog.confirmationField()->insert(QStringLiteral("azerty"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    MasterPasswordDialog current(MasterPasswordDialog::Mode::Current, false);
    EXPECT_EQ(current.strengthLabel(), nullptr);
    EXPECT_EQ(current.confirmationField(), nullptr);
}

} // namespace
