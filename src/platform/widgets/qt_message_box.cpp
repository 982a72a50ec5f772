// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "modal_box.h"
#include "platform/application_info.h"

namespace karvel::platform {

int QtMessageBox::show(const QString& prompt, int code, const QString& title)
{
    // Over the window the user is working in (the About box, for its own
    // message), else over the owner.
    QWidget* active = QApplication::activeWindow();
    QMessageBox box(active ? active : parent_);
    box.setWindowTitle(title.isEmpty() ? QString::fromUtf8(ApplicationTitle) : title);
    box.setText(prompt);
    switch (code & 0x70) {
    case MsgBox::Stop: box.setIcon(QMessageBox::Critical); break;
    case MsgBox::Question: box.setIcon(QMessageBox::Question); break;
    case MsgBox::Information: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if ((code & 0x7) == MsgBox::YesNo) {
        QPushButton* yes = box.addButton(tr("Oui"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(tr("Non"), QMessageBox::NoRole);
        box.setDefaultButton((code & MsgBox::DefaultButton2) != 0 ? no : yes);
        box.setEscapeButton(no);
        execOver(box);
        return box.clickedButton() == yes ? MsgBox::Yes : MsgBox::No;
    }
    QPushButton* ok = box.addButton(tr("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    execOver(box);
    return MsgBox::Ok;
}

} // namespace karvel::platform
