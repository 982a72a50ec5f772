// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_copies.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

#include "platform/text.h"
#include "site_register/site_address.h"

namespace karvel::main_window {

namespace {

QString addressOf(const SiteRecord& record)
{
    return platform::toQt(addressToOpen(record.adresse));
}

// Copying keys the fields would otherwise keep for themselves.
bool isCopyKey(const QKeyEvent& key)
{
    const auto modifiers = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return modifiers == Qt::ControlModifier
           && (key.key() == Qt::Key_C || key.key() == Qt::Key_B || key.key() == Qt::Key_U);
}

} // namespace

SecretCopies::SecretCopies(const MainWindowControls& ui, platform::SecretClipboard& clipboard,
                           std::chrono::milliseconds clearsAfter, std::optional<RecordSource>& records,
                           std::function<bool()> locked, QObject* parent)
    : QObject(parent)
    , ui_(ui)
    , clipboard_(clipboard)
    , records_(records)
    , locked_(std::move(locked))
    , clearing_(new QTimer(this))
{
    clearing_->setSingleShot(true);
    clearing_->setInterval(clearsAfter);
    connect(clearing_, &QTimer::timeout, this, &SecretCopies::clear);
    for (QWidget* field : ui_.recordFields())
        field->installEventFilter(this);
}

void SecretCopies::clear()
{
    clipboard_.clearOurSecret();
}

bool SecretCopies::eventFilter(QObject* watched, QEvent* event)
{
    return takeCopyKeys(watched, event) || takePasswordCopy(watched, event) || QObject::eventFilter(watched, event);
}

// A field keeps Ctrl+C for the text selected in it; without a selection,
// and for Ctrl+B and Ctrl+U always, the window's copying keys apply.
bool SecretCopies::takeCopyKeys(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!isCopyKey(key))
        return false;
    if (key.key() == Qt::Key_C) {
        if (const auto* line = qobject_cast<const QLineEdit*>(watched); line && line->hasSelectedText())
            return false;
        if (const auto* text = qobject_cast<const QPlainTextEdit*>(watched); text && text->textCursor().hasSelection())
            return false;
    }
    event->ignore(); // not the field's: the window's shortcut runs
    return true;
}

// The password field's own copying (Ctrl+C, Ctrl+Insert, Ctrl+X,
// Shift+Delete on a revealed selection) goes through the secret copy too:
// marked for clipboard managers, and cleared after the delay.
bool SecretCopies::takePasswordCopy(QObject* watched, QEvent* event)
{
    if (watched != ui_.passwordField || event->type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool cut = key.matches(QKeySequence::Cut);
    if (!cut && !key.matches(QKeySequence::Copy))
        return false;
    copyPasswordSelection(cut);
    return true;
}

void SecretCopies::copyPasswordSelection(bool cut)
{
    if (locked_())
        return;
    if (!ui_.passwordField->hasSelectedText()) {
        copyPassword();
        return;
    }
    copySecret(ui_.passwordField->selectedText());
    if (cut && !ui_.passwordField->isReadOnly() && ui_.passwordField->echoMode() == QLineEdit::Normal)
        ui_.passwordField->del();
}

void SecretCopies::copySecret(const QString& text)
{
    clipboard_.putSecret(text);
    clearing_->start();
}

void SecretCopies::copyUserName()
{
    if (!locked_())
        copySecret(ui_.userNameField->text());
}

// The masked field never gives its text otherwise.
void SecretCopies::copyPassword()
{
    if (!locked_())
        copySecret(ui_.passwordField->text());
}

void SecretCopies::copyAddress()
{
    if (!locked_())
        copySecret(platform::toQt(addressToOpen(platform::fromQt(ui_.addressField->text()))));
}

void SecretCopies::copyFromRow(int row, const std::function<QString(const SiteRecord&)>& part)
{
    if (locked_() || row < 0)
        return;
    const SiteTable& table = records_->table();
    copySecret(part(table.read(table.bookmarkAt(static_cast<std::size_t>(row)))));
}

void SecretCopies::copyUserNameOf(int row)
{
    copyFromRow(row, [](const SiteRecord& r) { return platform::toQt(r.Nom); });
}

void SecretCopies::copyPasswordOf(int row)
{
    copyFromRow(row, [](const SiteRecord& r) { return platform::toQt(r.Passe); });
}

void SecretCopies::copyAddressOf(int row)
{
    copyFromRow(row, addressOf);
}

// The password field's own "Copier" and "Couper" copy as a secret. Qt's
// menu names its entries only by their texts, translated as Qt's own.
void SecretCopies::takeOverCopyActions(QMenu& menu)
{
    const QString copy = QLineEdit::tr("&Copy");
    const QString cutText = QLineEdit::tr("Cu&t");
    for (QAction* action : menu.actions()) {
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        const bool cut = text == cutText;
        if (!cut && text != copy)
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this, cut] { copyPasswordSelection(cut); });
    }
}

} // namespace karvel::main_window
