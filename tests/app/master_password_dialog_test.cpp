// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QLineEdit>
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
