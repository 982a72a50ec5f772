// SPDX-License-Identifier: GPL-3.0-or-later
// Enter in a record field moves the focus to the next field of the chain:
// site, address, user name, password, notes. The notes field keeps Enter as
// a new line. Only the key code is read.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "form1.h"

namespace karvel::main_window {

namespace {
int keyCodeOf(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ? Form1::KeyEnter : event.key();
}
} // namespace

// Each field with its KeyDown handler and the field Enter moves to.
std::array<Form1::EnterLink, 4> Form1::enterChain() const
{
    return {{{ui_.Text5, ui_.Text2, &Form1::Text5_KeyDown},
             {ui_.Text2, ui_.Text3, &Form1::Text2_KeyDown},
             {ui_.Text3, ui_.Text4, &Form1::Text3_KeyDown},
             {ui_.Text4, ui_.Text1, &Form1::Text4_KeyDown}}};
}

void Form1::moveOnEnter(const QLineEdit* field, int KeyCode)
{
    if (KeyCode != KeyEnter)
        return;
    for (const EnterLink& link : enterChain())
        if (link.field == field)
            link.next->setFocus();
}

void Form1::Text5_KeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.Text5, KeyCode);
}

void Form1::Text2_KeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.Text2, KeyCode);
}

void Form1::Text3_KeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.Text3, KeyCode);
}

void Form1::Text4_KeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.Text4, KeyCode);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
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
