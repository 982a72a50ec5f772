// SPDX-License-Identifier: GPL-3.0-or-later
// What daily users of a password register expect, added without changing
// the window: copying a field (the clipboard cleared after a while), locking
// the register, a new master password, a generated password, and keyboard
// shortcuts for the command buttons. Reached by keys and right-click menus.
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include "failure_messages/failure_messages.h"
#include "idle_watch.h"
#include "main_window.h"
#include "navigation_bar.h"
#include "password_reveal.h"
#include "platform/text.h"
#include "site_grid.h"
#include "site_list_model.h"
#include "site_register/password_attempts.h"
#include "site_register/password_generator.h"
#include "site_register/site_address.h"
#include "site_register/unlock_aside.h"

namespace karvel::main_window {

namespace {

// The address as the row menu copies it, in the same form that `copyAddress` gives the field's
// text.
QString addressOf(const SiteRecord& record)
{
    return platform::toQt(addressToOpen(record.adresse));
}

// Copying keys the fields would otherwise keep for themselves.
bool isCopyKey(const QKeyEvent& key)
{
    // Only Ctrl, Shift and Alt are compared. For example, Ctrl+C gives exactly `ControlModifier`
    // and counts as a copy key, while Ctrl+Shift+C gives Ctrl|Shift and does not.
    const auto modifiers = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return modifiers == Qt::ControlModifier
           && (key.key() == Qt::Key_C || key.key() == Qt::Key_B || key.key() == Qt::Key_U);
}

} // namespace

void MainWindow::installDailyUse()
{
    // A single timer is restarted by each copy, so the clipboard is cleared a fixed delay after
    // the last copy, not the first.
    clipboardTimer_ = new QTimer(this);
    clipboardTimer_->setSingleShot(true);
    clipboardTimer_->setInterval(services_.clipboardClearsAfter);
    connect(clipboardTimer_, &QTimer::timeout, this, [this] { services_.clipboard.clearOurSecret(); });

    // The command buttons, each through its own Click handler, and never
    // while it is disabled.
    const struct {
        QToolButton* button;
        void (MainWindow::*Click)();
        QKeySequence keys;
    } commands[] = {
        {ui_.newButton, &MainWindow::onNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {ui_.saveButton, &MainWindow::onSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {ui_.modifyButton, &MainWindow::onModify, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {ui_.deleteButton, &MainWindow::onDelete, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
    };
    // Each tooltip shows the key in the platform's own text, and the shortcut goes through
    // `clickIfEnabled`, so a disabled button or a locked register ignores it.
    for (const auto& command : commands) {
        command.button->setToolTip(
            tr("%1 (%2)").arg(command.button->text(), command.keys.toString(QKeySequence::NativeText)));
        addShortcut(command.keys, [this, command] { clickIfEnabled(command.button, command.Click); });
    }
    ui_.aboutButton->setToolTip(tr("%1 (%2)").arg(ui_.aboutButton->text(), QStringLiteral("F1")));
    // F1 depends only on the About button being enabled, not on the lock.
    addShortcut(QKeySequence(Qt::Key_F1), [this] {
        if (ui_.aboutButton->isEnabled())
            services_.about.show();
    });

    // These shortcuts act across the window; each handler checks `locked_` itself.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { copyUserName(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copyPassword(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_U), [this] { copyAddress(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { lockRegister(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [this] { changeMasterPassword(); });

    // This window filters each field's events, where the copying keys are taken, and builds each
    // field's right-click menu itself.
    for (QWidget* field : std::initializer_list<QWidget*>{ui_.siteField, ui_.addressField, ui_.userNameField,
                                                          ui_.passwordField, ui_.notesField}) {
        field->installEventFilter(this);
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(field, &QWidget::customContextMenuRequested, this,
                [this, field](const QPoint& at) { showFieldMenu(field, field->mapToGlobal(at)); });
    }
    ui_.siteList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.siteList, &QWidget::customContextMenuRequested, this, &MainWindow::showRowMenu);

    // Lock on idle only when not locked already, since `lockRegister` on a locked register asks
    // for the master password instead.
    auto* idle = new IdleWatch(services_.locksWhenIdleFor, this);
    connect(idle, &IdleWatch::idle, this, [this] {
        if (!locked_)
            lockRegister();
    });
}

void MainWindow::addShortcut(const QKeySequence& keys, const std::function<void()>& action)
{
    // The shortcut is parented to the window, which owns it and deletes it with itself.
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, action);
}

void MainWindow::clickIfEnabled(QAbstractButton* button, void (MainWindow::*Click)())
{
    // Nothing happens while the button is disabled or the register is locked.
    if (button->isEnabled() && !locked_)
        (this->*Click)();
}

// A field keeps Ctrl+C for the text selected in it; without a selection,
// and for Ctrl+B and Ctrl+U always, the window's copying keys apply.
bool MainWindow::takeCopyKeys(QObject* watched, QEvent* event)
{
    // `ShortcutOverride` is what Qt asks the focused widget before a shortcut. Returning true with
    // the event ignored stops the field from claiming the key, so the window's shortcut fires.
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!isCopyKey(key))
        return false;
    // Only Ctrl+C with a selection stays with the field; Ctrl+B and Ctrl+U always go to the
    // window.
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
bool MainWindow::takePasswordCopy(QObject* watched, QEvent* event)
{
    // `Cut` and `Copy` match the platform's keys, such as Ctrl+X, Shift+Delete, Ctrl+C and
    // Ctrl+Insert. Returning true keeps the field's own copy from running.
    if (watched != ui_.passwordField || event->type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool cut = key.matches(QKeySequence::Cut);
    if (!cut && !key.matches(QKeySequence::Copy))
        return false;
    copyPasswordSelection(cut);
    return true;
}

void MainWindow::copyPasswordSelection(bool cut)
{
    if (locked_)
        return;
    // Without a selection the whole password is copied, as Ctrl+C on the window does.
    if (!ui_.passwordField->hasSelectedText()) {
        copyPassword();
        return;
    }
    copySecret(ui_.passwordField->selectedText());
    // The selection is removed only from an editable field whose text is shown; a masked field
    // keeps its text even on a cut.
    if (cut && !ui_.passwordField->isReadOnly() && ui_.passwordField->echoMode() == QLineEdit::Normal)
        ui_.passwordField->del();
}

void MainWindow::copySecret(const QString& text)
{
    services_.clipboard.putSecret(text);
    // Restarting the timer pushes back the clearing of the previous copy.
    clipboardTimer_->start();
}

void MainWindow::copyUserName()
{
    if (!locked_)
        copySecret(ui_.userNameField->text());
}

// The masked field never gives its text otherwise.
void MainWindow::copyPassword()
{
    if (!locked_)
        copySecret(ui_.passwordField->text());
}

void MainWindow::copyAddress()
{
    // Copies the address as `addressToOpen` makes it, not the field's raw text.
    if (!locked_)
        copySecret(platform::toQt(addressToOpen(platform::fromQt(ui_.addressField->text()))));
}

void MainWindow::copyFromRow(int row, const std::function<QString(const SiteRecord&)>& part)
{
    if (locked_ || row < 0)
        return;
    const SiteTable& table = recordSource_->table();
    // The row is turned into a bookmark and the record is read from the table; `part` picks the
    // field to copy.
    copySecret(part(table.read(table.bookmarkAt(static_cast<std::size_t>(row)))));
}

void MainWindow::addCopyActions(QMenu& menu)
{
    // The keys shown are those of the window's shortcuts; each entry calls the same function the
    // shortcut does.
    menu.addAction(tr("Copier le nom"), QKeySequence(Qt::CTRL | Qt::Key_B), this, &MainWindow::copyUserName);
    menu.addAction(tr("Copier le mot de passe"), QKeySequence(Qt::CTRL | Qt::Key_C), this, &MainWindow::copyPassword);
    menu.addAction(tr("Copier l'adresse"), QKeySequence(Qt::CTRL | Qt::Key_U), this, &MainWindow::copyAddress);
}

// An open field's own menu (French, as Qt's texts are loaded in French),
// then the copying of the record; the password field also generates.
void MainWindow::showFieldMenu(QWidget* field, const QPoint& globalPos)
{
    std::unique_ptr<QMenu> menu;
    // The field's standard menu is owned by the `unique_ptr` and deleted when this function
    // returns.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        menu.reset(line->createStandardContextMenu());
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        menu.reset(text->createStandardContextMenu());
    else
        menu = std::make_unique<QMenu>();
    // While locked, only the field's standard menu is offered, with no copying of the record.
    if (locked_) {
        menu->exec(globalPos);
        return;
    }
    if (field == ui_.passwordField)
        takeOverCopyActions(*menu);
    menu->addSeparator();
    addCopyActions(*menu);
    if (field == ui_.passwordField && ui_.passwordField->isEnabled())
        menu->addAction(tr("Générer un mot de passe"), this, &MainWindow::generatePassword);
    menu->exec(globalPos);
}

// The password field's own "Copier" and "Couper" copy as a secret. Qt's
// menu names its entries only by their texts, translated as Qt's own.
void MainWindow::takeOverCopyActions(QMenu& menu)
{
    // Looked up through `QLineEdit`'s translations, so they match the entries of Qt's menu. An
    // entry whose text differs is left with Qt's own copying.
    const QString copy = QLineEdit::tr("&Copy");
    const QString cutText = QLineEdit::tr("Cu&t");
    for (QAction* action : menu.actions()) {
        // The text after the tab is the shortcut shown in the menu; only the part before it is
        // compared.
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        const bool cut = text == cutText;
        if (!cut && text != copy)
            continue;
        // Every handler of the entry is removed before this one is attached, so the plain copy no
        // longer runs alongside it.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this, cut] { copyPasswordSelection(cut); });
    }
}

void MainWindow::showWindowMenu(const QPoint& globalPos)
{
    QMenu menu;
    if (!locked_)
        addCopyActions(menu);
    menu.addSeparator();
    // One entry serves both ways, since `lockRegister` unlocks a locked register.
    menu.addAction(locked_ ? tr("Déverrouiller...") : tr("Verrouiller"), QKeySequence(Qt::CTRL | Qt::Key_L), this,
                   &MainWindow::lockRegister);
    QAction* change
        = menu.addAction(tr("Changer le mot de passe maître..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), this,
                         &MainWindow::changeMasterPassword);
    change->setEnabled(!locked_);
    menu.addSeparator();
    menu.addAction(tr("Importer..."), this, &MainWindow::importRecords)->setEnabled(!locked_);
    menu.addAction(tr("Exporter..."), this, &MainWindow::exportRecords)->setEnabled(!locked_);
    menu.exec(globalPos);
}

void MainWindow::showRowMenu(const QPoint& gridPos)
{
    // `indexAt` gives row -1 where no row was hit, and nothing is shown then.
    const int row = ui_.siteList->indexAt(gridPos).row();
    if (locked_ || row < 0)
        return;
    QMenu menu;
    menu.addAction(tr("Copier le nom"), this,
                   [this, row] { copyFromRow(row, [](const SiteRecord& r) { return platform::toQt(r.Nom); }); });
    menu.addAction(tr("Copier le mot de passe"), this,
                   [this, row] { copyFromRow(row, [](const SiteRecord& r) { return platform::toQt(r.Passe); }); });
    menu.addAction(tr("Copier l'adresse"), this, [this, row] { copyFromRow(row, addressOf); });
    menu.exec(ui_.siteList->viewport()->mapToGlobal(gridPos));
}

// Right-click on the window: a locked field (which takes no input, so the
// event comes here) gets the field's copying; the background and the banner
// the window's menu.
void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget* under = childAt(event->pos());
    for (QWidget* field : std::initializer_list<QWidget*>{ui_.siteField, ui_.addressField, ui_.userNameField,
                                                          ui_.passwordField, ui_.notesField}) {
        // A click on a child of a field counts as a click on that field.
        if (under && (under == field || field->isAncestorOf(under))) {
            QMenu menu;
            if (!locked_)
                addCopyActions(menu);
            // While locked the menu stays empty, so nothing is shown.
            if (!menu.isEmpty())
                menu.exec(event->globalPos());
            return;
        }
    }
    showWindowMenu(event->globalPos());
}

void MainWindow::generatePassword()
{
    if (locked_ || !ui_.passwordField->isEnabled())
        return;
    // Qualified so that it calls the free function rather than this member of the same name.
    std::string generated = karvel::generatePassword();
    ui_.passwordField->setText(QString::fromStdString(generated));
    ui_.passwordField->setModified(true); // typed, for the write-back
    // The local copy is zeroed once the field holds the text.
    std::fill(generated.begin(), generated.end(), '\0');
    // The new password appears masked.
    reveal_->setRevealed(false);
}

// Lock: what was typed is written first (or the lock does not happen), then
// the records and the key leave memory; the master password brings back
// the same record and the same state of the window.
void MainWindow::lockRegister()
{
    // Lock and unlock share one action: on a locked register this asks for the master password.
    if (locked_) {
        unlockRegister();
        return;
    }
    try {
        // If pending edits cannot be written the lock stops here, and the typed values stay in the
        // fields.
        recordSource_->writePending();
    } catch (const RegisterError& error) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception())
                                    + tr("\n\nKARVEL n'a pas été verrouillé."),
                                platform::MsgBox::Stop);
        return;
    }
    beforeLock_ = {};
    try {
        // When there is no current record the bookmark stays empty, and unlocking leaves the first
        // record shown.
        beforeLock_.current = recordSource_->Bookmark();
    } catch (const RegisterError&) {
        // No current record: the first one comes back.
    }
    beforeLock_.fieldsOpen = ui_.siteField->isEnabled();
    // The state each control had is kept before it is disabled, and unlocking gives it back.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui_.newButton, ui_.saveButton, ui_.deleteButton, ui_.backupButton, ui_.restoreButton, ui_.modifyButton,
             ui_.goButton, ui_.listButton, ui_.navigationBar, ui_.siteList}) {
        beforeLock_.enabled.emplace_back(control, control->isEnabled());
        control->setEnabled(false);
    }
    lockFields();
    // The list is unbound before its model is deleted, so it never uses a deleted model.
    ui_.siteList->unbind();
    delete listModel_;
    listModel_ = nullptr;
    recordSource_.reset();
    // Showing an empty record clears the fields, and the record source is already gone.
    show(SiteRecord{});
    register_.lock();
    services_.clipboard.clearOurSecret();
    locked_ = true;
    // The master password is asked for at once; cancelling leaves the window locked.
    unlockRegister();
}

// While locked a control keeps the state it is to have again at unlock.
void MainWindow::setEnabledUnlessLocked(QWidget* control, bool enabled)
{
    // While locked, a listed control only has its kept state updated. A control not in the list is
    // left unchanged.
    if (locked_) {
        for (auto& [held, wasEnabled] : beforeLock_.enabled)
            if (held == control)
                wasEnabled = enabled;
        return;
    }
    control->setEnabled(enabled);
}

void MainWindow::unlockRegister()
{
    if (!locked_)
        return;
    try {
        // The locked file is read again for each unlock and shared with the check that
        // `unlockAside` runs.
        const auto file = std::make_shared<LockedRegister>(LockedRegister::read(register_.path()));
        // Asks again after each refused password, with `wrong` set; no value means the user
        // stopped asking.
        std::optional<SiteRegister> opened = askUntilOpened(
            [this](bool wrong) { return services_.passwords.askToUnlock(wrong); },
            [&](const SecureBytes& password) {
                return unlockAside(services_.work, tr("Vérification du mot de passe..."), file, password);
            });
        if (!opened)
            return; // still locked: Ctrl+L, or the window's menu, asks again
        register_.unlock(std::move(*opened));
    } catch (const UnlockCancelled&) {
        return;
    } catch (const RegisterError& error) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
        return;
    }
    locked_ = false;
    recordSource_.emplace(register_, *this);
    bindList();
    // The kept bookmark is used only if that record still exists, since another instance may have
    // deleted it.
    if (beforeLock_.current && recordSource_->table().positionOf(*beforeLock_.current))
        recordSource_->setBookmark(*beforeLock_.current);
    for (const auto& [control, enabled] : beforeLock_.enabled)
        control->setEnabled(enabled);
    // The fields reopen only if they were open when the lock happened.
    setFieldsLocked(!beforeLock_.fieldsOpen);
}

void MainWindow::changeMasterPassword()
{
    if (locked_)
        return;
    try {
        // Pending edits are written first; a failure shows a box and the key is left unchanged.
        recordSource_->writePending();
        std::optional<MasterKey> current;
        // `wrong` is false on the first ask and true on each ask that follows a refused password.
        for (bool wrong = false; !current; wrong = true) {
            const std::optional<SecureBytes> password = services_.passwords.askCurrentPassword(wrong);
            if (!password)
                return;
            // Derived with the register's current parameters, so the same password gives the same
            // key and `keyIs` can compare them.
            MasterKey key = deriveAside(services_.work, tr("Vérification du mot de passe..."), *password,
                                        register_.key().params());
            if (register_.keyIs(key))
                current.emplace(std::move(key));
        }
        const std::optional<SecureBytes> fresh = services_.passwords.askNewPassword();
        if (!fresh)
            return;
        // Fresh parameters are used for the new key rather than the old ones.
        MasterKey replacement = deriveAside(services_.work, tr("Protection du registre par le nouveau mot de passe..."),
                                            *fresh, KdfParams::fresh());
        // The new key is accepted only together with the current key checked above.
        register_.changeKey(*current, std::move(replacement));
        services_.messages.show(tr("Le mot de passe maître a été changé.\n\n"
                                   "Les sauvegardes déjà faites gardent celui avec lequel elles ont été faites."),
                                platform::MsgBox::Information);
    } catch (const UnlockCancelled&) {
    } catch (const std::bad_alloc&) {
        services_.messages.show(tr("Il n'y a pas assez de mémoire pour changer le mot de passe maître.\n\n"
                                   "Il n'a pas été changé."),
                                platform::MsgBox::Stop);
    } catch (const RegisterError& error) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception())
                                    + tr("\n\nLe mot de passe maître n'a pas été changé."),
                                platform::MsgBox::Stop);
    }
}

} // namespace karvel::main_window
