// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_reveal.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

#include "platform/widgets/svg_picture.h"

namespace karvel::main_window {

// The reveal object is parented to the field, so it is destroyed with it. The button is a child of
// the field's parent and is placed over the field's right end.
PasswordReveal::PasswordReveal(QLineEdit* field, QWidget* shortcutScope)
    : QObject(field)
    , field_(field)
    , button_(new QToolButton(field->parentWidget()))
{
    // The button's name is derived from the field's: a field named "passwordField" gets a button
    // named "passwordFieldReveal".
    button_->setObjectName(field->objectName() + QStringLiteral("Reveal"));
    button_->setCheckable(true);
    button_->setAutoRaise(true);
    // With NoFocus, clicking the eye leaves the focus where it was, and the button is out of the
    // tab order.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setIcon(platform::svgIcon(QStringLiteral(":/karvel/eye.svg"), QSize(16, 16)));
    button_->setIconSize(QSize(14, 14));
    const QRect box = field->geometry();
    // The button is a square 4 px shorter than the field. For a field 24 px high, the square is 20
    // px, set 2 px below the field's top and 1 px in from its right edge.
    const int side = box.height() - 4;
    button_->setGeometry(box.right() - side - 1, box.top() + 2, side, side);
    button_->raise();
    // The right text margin equals the button's side, so the text stops before the button.
    field->setTextMargins(0, 0, side, 0);
    // setRevealed calls setChecked with the state just toggled. Qt emits no toggled for an
    // unchanged state, so this does not loop.
    connect(button_, &QToolButton::toggled, this, &PasswordReveal::setRevealed);

    // Selecting the revealed text would hand it to the X primary selection,
    // which goes on serving it to any program after the field is masked:
    // it is taken back at once, before any other program can ask for it.
    connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this, &PasswordReveal::keepOutOfSelection);

    // The shortcut belongs to shortcutScope, not to the field, so it still works when the field is
    // disabled.
    auto* shortcut = new QShortcut(QKeySequence(QString::fromUtf8(Shortcut)), shortcutScope);
    connect(shortcut, &QShortcut::activated, this, [this] { setRevealed(!revealed()); });
    // The field starts masked, with the tooltip and accessible name already set.
    setRevealed(false);
}

void PasswordReveal::keepOutOfSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // It acts only where a selection clipboard exists, this application owns it, and the field has
    // text selected.
    if (!clipboard->supportsSelection() || !clipboard->ownsSelection() || !field_->hasSelectedText())
        return;
    // Comparing the texts leaves alone a selection this application made in another widget.
    if (clipboard->text(QClipboard::Selection) == field_->selectedText())
        clipboard->clear(QClipboard::Selection);
}

bool PasswordReveal::revealed() const
{
    // The echo mode is the only state kept, so a mode set elsewhere is reported here too.
    return field_->echoMode() == QLineEdit::Normal;
}

void PasswordReveal::setRevealed(bool revealed)
{
    field_->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    button_->setChecked(revealed);
    button_->setAccessibleName(revealed ? tr("Masquer le mot de passe") : tr("Afficher le mot de passe"));
    // The tooltip names the shortcut, for example "Afficher le mot de passe (Ctrl+R)".
    button_->setToolTip(revealed ? tr("Masquer le mot de passe (%1)").arg(QString::fromUtf8(Shortcut))
                                 : tr("Afficher le mot de passe (%1)").arg(QString::fromUtf8(Shortcut)));
}

} // namespace karvel::main_window
