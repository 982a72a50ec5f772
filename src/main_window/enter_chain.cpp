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

void Form1::Text5_KeyDown(int KeyCode, int /*Shift*/)
{
    if (KeyCode == KeyEnter)
        adresse_->setFocus();
}

void Form1::Text2_KeyDown(int KeyCode, int /*Shift*/)
{
    if (KeyCode == KeyEnter)
        nom_->setFocus();
}

void Form1::Text3_KeyDown(int KeyCode, int /*Shift*/)
{
    if (KeyCode == KeyEnter)
        passe_->setFocus();
}

void Form1::Text4_KeyDown(int KeyCode, int /*Shift*/)
{
    if (KeyCode == KeyEnter)
        notes_->setFocus();
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const int code = keyCodeOf(key);
    const int shift = static_cast<int>(key.modifiers() >> 25) & 0x7;
    if (watched == site_)
        Text5_KeyDown(code, shift);
    else if (watched == adresse_)
        Text2_KeyDown(code, shift);
    else if (watched == nom_)
        Text3_KeyDown(code, shift);
    else if (watched == passe_)
        Text4_KeyDown(code, shift);
    else
        return QWidget::eventFilter(watched, event);
    // Enter has done its work; nothing else (no button) takes it.
    return code == KeyEnter;
}

} // namespace karvel::main_window
