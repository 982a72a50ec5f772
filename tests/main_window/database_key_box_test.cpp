// SPDX-License-Identifier: GPL-3.0-or-later
// The box of a KeePass database's key: a password, a key file, or the key
// file alone, told apart from an empty password.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "main_window/database_key_box.h"
#include "support/stand_ins.h"

using namespace karvel;
using namespace karvel::main_window;
using karvel::testing::ScriptedFiles;

namespace {

std::string bytesOf(const SecureBytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

DatabaseKeyQuestion questionFor(const char* database)
{
    DatabaseKeyQuestion question;
    question.database = database;
    return question;
}

TEST(DatabaseKeyBoxTest, APasswordAndAKeyFileChosenThroughTheFileBoxMakeTheKey)
{
    ScriptedFiles files;
    files.toOpen = "/home/anne/clés/coffre.keyx";
    DatabaseKeyBox box(questionFor("/home/anne/coffre.kdbx"), files);
    box.show();
    const DatabaseKeyBoxControls& c = box.controls();
    EXPECT_TRUE(c.introLabel->text().contains(QStringLiteral("/home/anne/coffre.kdbx")));
    EXPECT_FALSE(c.problemLabel->isVisibleTo(&box));
    EXPECT_EQ(c.passwordField->echoMode(), QLineEdit::Password);

    c.passwordField->insert(QStringLiteral("été à la mer"));
    QTest::mouseClick(c.keyFileButton, Qt::LeftButton);
    EXPECT_EQ(c.keyFileField->text(), QStringLiteral("/home/anne/clés/coffre.keyx"));
    QTest::keyClick(c.passwordField, Qt::Key_Return);
    EXPECT_EQ(box.result(), QDialog::Accepted) << "Enter in the field is OK";

    const DatabaseKey key = box.takeKey();
    ASSERT_TRUE(key.password.has_value());
    EXPECT_EQ(bytesOf(*key.password), "été à la mer");
    EXPECT_EQ(key.keyFile, std::filesystem::path("/home/anne/clés/coffre.keyx"));
    EXPECT_TRUE(c.passwordField->text().isEmpty()) << "the password's field is wiped";

    // An empty field is an empty password, a part of the key all the same;
    // a file box cancelled leaves the key file as it was.
    files.toOpen.reset();
    DatabaseKeyBox empty(questionFor("/home/anne/coffre.kdbx"), files);
    empty.show();
    QTest::mouseClick(empty.controls().keyFileButton, Qt::LeftButton);
    EXPECT_TRUE(empty.controls().keyFileField->text().isEmpty());
    QTest::mouseClick(empty.controls().okButton, Qt::LeftButton);
    EXPECT_EQ(empty.result(), QDialog::Accepted);
    const DatabaseKey emptyKey = empty.takeKey();
    ASSERT_TRUE(emptyKey.password.has_value());
    EXPECT_TRUE(emptyKey.password->empty());
    EXPECT_FALSE(emptyKey.keyFile.has_value());
}

// "Aucun mot de passe": the key has no password part, which KeePass tells
// from an empty one; with no key file either, nothing would open a database.
TEST(DatabaseKeyBoxTest, NoPasswordMeansTheKeyFileAloneAndNeedsOne)
{
    ScriptedFiles files;
    DatabaseKeyBox box(questionFor("/tmp/coffre.kdbx"), files);
    box.show();
    const DatabaseKeyBoxControls& c = box.controls();
    c.passwordField->insert(QStringLiteral("tapé avant"));
    c.noPasswordCheck->setChecked(true);
    EXPECT_FALSE(c.passwordField->isEnabled());
    EXPECT_TRUE(c.passwordField->text().isEmpty()) << "what was typed does not stay behind the greyed field";

    QTest::mouseClick(c.okButton, Qt::LeftButton);
    EXPECT_TRUE(box.isVisible()) << "no key at all: the box stays";
    EXPECT_TRUE(c.problemLabel->isVisibleTo(&box));
    EXPECT_TRUE(c.problemLabel->text().contains(QStringLiteral("choisissez-le")))
        << c.problemLabel->text().toStdString();

    c.keyFileField->setText(QStringLiteral("/tmp/coffre.key")); // typed, not chosen
    QTest::mouseClick(c.okButton, Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    const DatabaseKey key = box.takeKey();
    EXPECT_FALSE(key.password.has_value());
    EXPECT_EQ(key.keyFile, std::filesystem::path("/tmp/coffre.key"));

    c.noPasswordCheck->setChecked(false);
    EXPECT_TRUE(c.passwordField->isEnabled());
}

// After a refused key, the box says why and offers again what was chosen
// beside the password.
TEST(DatabaseKeyBoxTest, AskedAgainItSaysWhyAndKeepsTheKeyFile)
{
    ScriptedFiles files;
    DatabaseKeyQuestion again = questionFor("/tmp/coffre.kdbx");
    again.refused = QStringLiteral("Ce fichier clé seul n'ouvre pas la base.");
    again.keyFile = "/tmp/coffre.key";
    again.noPassword = true;
    DatabaseKeyBox box(again, files);
    box.show();
    const DatabaseKeyBoxControls& c = box.controls();
    EXPECT_TRUE(c.problemLabel->isVisibleTo(&box));
    EXPECT_EQ(c.problemLabel->text(), again.refused);
    EXPECT_EQ(c.keyFileField->text(), QStringLiteral("/tmp/coffre.key"));
    EXPECT_TRUE(c.noPasswordCheck->isChecked());
    EXPECT_FALSE(c.passwordField->isEnabled());
}

// The real prompt shows the box modal: Annuler gives no key, and wipes
// what was typed all the same.
TEST(DatabaseKeyBoxTest, ThePromptGivesTheKeyOnOkAndNoneOnAnnuler)
{
    ScriptedFiles files;
    DialogDatabaseKeyPrompt prompt(files);
    const auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* box = qobject_cast<DatabaseKeyBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            box->controls().passwordField->insert(QStringLiteral("secret"));
            QTest::mouseClick(ok ? box->controls().okButton : box->controls().cancelButton, Qt::LeftButton);
        });
    };
    answer(true);
    const std::optional<DatabaseKey> given = prompt.askDatabaseKey(questionFor("/tmp/coffre.kdbx"));
    ASSERT_TRUE(given.has_value());
    ASSERT_TRUE(given->password.has_value());
    EXPECT_EQ(bytesOf(*given->password), "secret");

    answer(false);
    EXPECT_FALSE(prompt.askDatabaseKey(questionFor("/tmp/coffre.kdbx")).has_value());
}

} // namespace
