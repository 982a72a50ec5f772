// SPDX-License-Identifier: GPL-3.0-or-later
// Enter in a record field moves the focus to the next field of the chain:
// site, address, user name, password, notes. The notes field keeps Enter as
// a new line. Only the key code is read.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "main_window.h"

namespace karvel::main_window {

namespace {
int keyCodeOf(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ? MainWindow::KeyEnter : event.key();
}
} // namespace

// Each field with its KeyDown handler and the field Enter moves to.
std::array<MainWindow::EnterLink, 4> MainWindow::enterChain() const
{
    return {{{ui_.siteField, ui_.addressField, &MainWindow::onSiteKeyDown},
             {ui_.addressField, ui_.userNameField, &MainWindow::onAddressKeyDown},
             {ui_.userNameField, ui_.passwordField, &MainWindow::onUserNameKeyDown},
             {ui_.passwordField, ui_.notesField, &MainWindow::onPasswordKeyDown}}};
}

void MainWindow::moveOnEnter(const QLineEdit* field, int KeyCode)
{
    if (KeyCode != KeyEnter)
        return;
    for (const EnterLink& link : enterChain())
        if (link.field == field)
            link.next->setFocus();
}

void MainWindow::onSiteKeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.siteField, KeyCode);
}

void MainWindow::onAddressKeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.addressField, KeyCode);
}

void MainWindow::onUserNameKeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.userNameField, KeyCode);
}

void MainWindow::onPasswordKeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.passwordField, KeyCode);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (takeCopyKeys(watched, event) || takePasswordCopy(watched, event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const int code = keyCodeOf(key);
    const int shift = static_cast<int>(key.modifiers() >> 25) & 0x7;
    for (const EnterLink& link : enterChain()) {
        if (watched == link.field) {
            (this->*link.KeyDown)(code, shift);
            // Enter has done its work; nothing else (no button) takes it.
            return code == KeyEnter;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace karvel::main_window
