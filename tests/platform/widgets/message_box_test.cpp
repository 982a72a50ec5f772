// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/widgets/qt_message_box.h"

using namespace karvel::platform;

namespace {

// What the box showed while it was up, noted before a button is pressed.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Shows the box; once it is up, notes what it shows and presses `press`.
MsgBoxAnswer answerBox(const QString& prompt, MsgBox code, const QString& title, const QString& press, Seen& seen)
{
    // show() blocks in the box's event loop, so this zero-delay timer is armed first and runs once
    // the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        // The default button's text is empty when the box has none.
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Clicking the button whose text equals `press` closes the box and decides what show()
        // returns.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press)
                button->click();
    });
    return QtMessageBox().show(prompt, code, title);
}

TEST(QtMessageBoxTest, YesNoQuestionInFrenchWithYesTheDefault)
{
    Seen seen;
    // The flags combine with '+'. Without a DefaultButton flag, "Oui" is the default.
    EXPECT_EQ(answerBox("Sûr ?", MsgBox::YesNo + MsgBox::Question, "Suppression...", "Oui", seen), MsgBoxAnswer::Yes);
    EXPECT_EQ(seen.title, "Suppression...");
    EXPECT_EQ(seen.text, QStringLiteral("Sûr ?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, (QStringList{"Oui", "Non"}));
    EXPECT_EQ(seen.defaultButton, "Oui");
    EXPECT_EQ(answerBox("Sûr ?", MsgBox::YesNo + MsgBox::Question, "Suppression...", "Non", seen), MsgBoxAnswer::No);
}

TEST(QtMessageBoxTest, AQuestionWhoseSafeAnswerIsNoHasNoTheDefault)
{
    Seen seen;
    EXPECT_EQ(
        answerBox("Ajouter ?", MsgBox::YesNo + MsgBox::Question + MsgBox::DefaultButton2, "Importation", "Non", seen),
        MsgBoxAnswer::No);
    EXPECT_EQ(seen.buttons, (QStringList{"Oui", "Non"}));
    EXPECT_EQ(seen.defaultButton, "Non");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
}

TEST(QtMessageBoxTest, OkBoxesWithTheirIconAndTheApplicationTitleWhenNoneIsGiven)
{
    struct Case {
        MsgBox code;
        QMessageBox::Icon icon;
    };
    // OkOnly shows no icon, Stop shows the critical icon and Information shows the information
    // icon.
    for (const Case& c : {Case{MsgBox::OkOnly, QMessageBox::NoIcon}, Case{MsgBox::Stop, QMessageBox::Critical},
                          Case{MsgBox::Information, QMessageBox::Information}}) {
        Seen seen;
        // An empty title makes the box fall back to "KARVEL".
        EXPECT_EQ(answerBox("Texte", c.code, QString(), "OK", seen), MsgBoxAnswer::Ok);
        EXPECT_EQ(seen.title, "KARVEL");
        // The code is printed as an int when a case fails.
        EXPECT_EQ(seen.icon, c.icon) << static_cast<int>(c.code);
        EXPECT_EQ(seen.buttons, QStringList{"OK"});
    }
}

} // namespace
