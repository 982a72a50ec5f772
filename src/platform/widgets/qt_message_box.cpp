// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "modal_box.h"
#include "platform/application_info.h"

namespace karvel::platform {

// Gives the box an icon and buttons from `code` and returns the answer clicked; the box stays
// modal until it is closed.
MsgBoxAnswer QtMessageBox::show(const QString& prompt, MsgBox code, const QString& title)
{
    // Over the window the user is working in (the About box, for its own
    // message), else over the owner.
    QWidget* active = QApplication::activeWindow();
    QMessageBox box(active ? active : parent_);
    // An empty title shows the program's title instead.
    box.setWindowTitle(title.isEmpty() ? QString::fromUtf8(ApplicationTitle) : title);
    box.setTextFormat(Qt::PlainText); // names of files from outside are never read as markup
    box.setText(prompt);
    // Any icon code other than these three gives a box with no icon.
    switch (iconOf(code)) {
    case MsgBox::Stop: box.setIcon(QMessageBox::Critical); break;
    case MsgBox::Question: box.setIcon(QMessageBox::Question); break;
    case MsgBox::Information: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if (buttonsOf(code) == MsgBox::YesNo) {
        QPushButton* yes = box.addButton(tr("Oui"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(tr("Non"), QMessageBox::NoRole);
        // When secondIsDefault(code) is true, Enter answers No.
        box.setDefaultButton(secondIsDefault(code) ? no : yes);
        box.setEscapeButton(no);
        execOver(box);
        // Anything but a click on Oui gives No, including Escape, which presses the escape button.
        return box.clickedButton() == yes ? MsgBoxAnswer::Yes : MsgBoxAnswer::No;
    }
    QPushButton* ok = box.addButton(tr("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    execOver(box);
    // An OK box gives Ok whichever way it is closed.
    return MsgBoxAnswer::Ok;
}

// Returns at once. The box is not modal, and it stands over the owner rather than over the active
// window.
void QtMessageBox::notify(const QString& text, const QString& title)
{
    auto* box = new QMessageBox(QMessageBox::Information, title.isEmpty() ? QString::fromUtf8(ApplicationTitle) : title,
                                QString(), QMessageBox::NoButton, parent_);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    QPushButton* ok = box->addButton(tr("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->setModal(false);
    // Nothing keeps the pointer, so the box deletes itself when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace karvel::platform
