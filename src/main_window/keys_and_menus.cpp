// SPDX-License-Identifier: GPL-3.0-or-later
// What daily users of a password register expect, added without changing
// the window: keyboard shortcuts for the command buttons, copying, locking
// and a new master password by key, and right-click menus on the fields,
// the list and the window. Reached by keys and menus only.
#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include "auto_type.h"
#include "idle_watch.h"
#include "interchange.h"
#include "main_window.h"
#include "navigation_bar.h"
#include "one_time_codes.h"
#include "record_editor.h"
#include "register_lock.h"
#include "register_merging.h"
#include "secret_copies.h"
#include "site_grid.h"
#include "window_commands.h"

namespace karvel::main_window {

void MainWindow::installKeysAndMenus()
{
    auto* commands = new WindowCommands(this);
    const auto unlocked = [this] { return !lock_->isLocked(); };

    // The command buttons and the navigation bar's four moves, each key a
    // click of its button (so never while it is disabled); the moves by the
    // keys beside them that no field uses for itself.
    const struct {
        QToolButton* button;
        QKeySequence keys;
    } buttons[] = {
        {ui_.newButton, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {ui_.saveButton, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {ui_.modifyButton, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {ui_.deleteButton, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {ui_.aboutButton, QKeySequence(Qt::Key_F1)},
        {ui_.navigationBar->firstButton(), QKeySequence(Qt::ALT | Qt::Key_Home)},
        {ui_.navigationBar->previousButton(), QKeySequence(Qt::ALT | Qt::Key_PageUp)},
        {ui_.navigationBar->nextButton(), QKeySequence(Qt::ALT | Qt::Key_PageDown)},
        {ui_.navigationBar->lastButton(), QKeySequence(Qt::ALT | Qt::Key_End)},
    };
    for (const auto& entry : buttons) {
        QToolButton* const button = entry.button;
        const QKeySequence& keys = entry.keys;
        // The picture buttons of the bar have no text: their tooltip names them.
        const QString name = button->text().isEmpty() ? button->toolTip() : button->text();
        button->setToolTip(tr("%1 (%2)").arg(name, keys.toString(QKeySequence::NativeText)));
        commands->add(
            name, keys, [button] { button->click(); },
            [this, button] { return button->isEnabled() && !lock_->isLocked(); });
        commands->follow(button);
    }

    commands_.copyUserName = commands->add(
        tr("Copier le nom"), QKeySequence(Qt::CTRL | Qt::Key_B), [this] { copies_->copyUserName(); }, unlocked);
    commands_.copyPassword = commands->add(
        tr("Copier le mot de passe"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copies_->copyPassword(); },
        unlocked);
    commands_.copyAddress = commands->add(
        tr("Copier l'adresse"), QKeySequence(Qt::CTRL | Qt::Key_U), [this] { copies_->copyAddress(); }, unlocked);
    // Offered even where the notes hold no code: it then says how to add one.
    commands_.copyCode = commands->add(
        tr("Copier le code à usage unique"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] { codes_->copyCode(); },
        unlocked);
    // The record typed into the window the user was in before KARVEL; said
    // where this desktop lets no keys be typed.
    commands_.autoType = commands->add(
        tr("Saisie automatique"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] { autoType_->typeShown(); },
        unlocked);
    commands_.find = commands->add(
        tr("Rechercher..."), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { onFind(); }, unlocked);
    commands_.lockOrUnlock = commands->add(
        tr("Verrouiller"), QKeySequence(Qt::CTRL | Qt::Key_L), [this] { lock_->lockOrUnlock(); }, [] { return true; });
    commands->onRefresh(
        [this] { commands_.lockOrUnlock->setText(lock_->isLocked() ? tr("Déverrouiller...") : tr("Verrouiller")); });
    commands_.changeMasterPassword = commands->add(
        tr("Changer le mot de passe maître..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
        [this] { lock_->changeMasterPassword(); }, unlocked);
    commands_.importRecords = commands->add(
        tr("Importer..."), {}, [this] { interchange_->importRecords(); }, unlocked);
    commands_.exportRecords = commands->add(
        tr("Exporter..."), {}, [this] { interchange_->exportRecords(); }, unlocked);
    commands_.mergeRegister = commands->add(
        tr("Fusionner un registre..."), {}, [this] { merging_->mergeRegister(); }, unlocked);
    commands_.generatePassword = commands->add(
        tr("Générer un mot de passe"), {}, [this] { editor_->generatePassword(); },
        [this] { return ui_.passwordField->isEnabled() && !lock_->isLocked(); });
    commands->follow(ui_.passwordField);
    connect(lock_, &RegisterLock::lockChanged, commands, &WindowCommands::refresh);

    for (QWidget* field : ui_.recordFields()) {
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(field, &QWidget::customContextMenuRequested, this,
                [this, field](const QPoint& at) { showFieldMenu(field, field->mapToGlobal(at)); });
    }
    ui_.siteList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.siteList, &QWidget::customContextMenuRequested, this, &MainWindow::showRowMenu);

    auto* idle = new IdleWatch(services_.locksWhenIdleFor, this);
    connect(idle, &IdleWatch::idle, this, [this] {
        if (!lock_->isLocked())
            lock_->lockOrUnlock();
    });
}

// The record's copying, offered wherever a field is: nothing while locked.
void MainWindow::addCopyCommands(QMenu& menu) const
{
    if (lock_->isLocked())
        return;
    menu.addActions({commands_.copyUserName, commands_.copyPassword, commands_.copyAddress, commands_.copyCode,
                     commands_.autoType});
}

// An open field's own menu (French, as Qt's texts are loaded in French),
// then the copying of the record; the password field also generates.
void MainWindow::showFieldMenu(QWidget* field, const QPoint& globalPos)
{
    std::unique_ptr<QMenu> menu;
    if (auto* line = qobject_cast<QLineEdit*>(field))
        menu.reset(line->createStandardContextMenu());
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        menu.reset(text->createStandardContextMenu());
    else
        menu = std::make_unique<QMenu>();
    if (lock_->isLocked()) {
        menu->exec(globalPos);
        return;
    }
    if (field == ui_.passwordField)
        copies_->takeOverCopyActions(*menu);
    menu->addSeparator();
    addCopyCommands(*menu);
    if (field == ui_.passwordField && commands_.generatePassword->isEnabled())
        menu->addAction(commands_.generatePassword);
    menu->exec(globalPos);
}

void MainWindow::showWindowMenu(const QPoint& globalPos)
{
    QMenu menu;
    addCopyCommands(menu);
    menu.addSeparator();
    menu.addActions({commands_.find, commands_.lockOrUnlock, commands_.changeMasterPassword});
    menu.addSeparator();
    menu.addActions({commands_.importRecords, commands_.exportRecords, commands_.mergeRegister});
    menu.exec(globalPos);
}

void MainWindow::showRowMenu(const QPoint& gridPos)
{
    const int row = ui_.siteList->indexAt(gridPos).row();
    if (lock_->isLocked() || row < 0)
        return;
    QMenu menu;
    menu.addAction(tr("Copier le nom"), this, [this, row] { copies_->copyUserNameOf(row); });
    menu.addAction(tr("Copier le mot de passe"), this, [this, row] { copies_->copyPasswordOf(row); });
    menu.addAction(tr("Copier l'adresse"), this, [this, row] { copies_->copyAddressOf(row); });
    menu.addAction(tr("Saisie automatique"), this, [this, row] { autoType_->typeRow(row); });
    menu.exec(ui_.siteList->viewport()->mapToGlobal(gridPos));
}

// Right-click on the window: a locked field (which takes no input, so the
// event comes here) gets the field's copying; the background and the banner
// the window's menu.
void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget* under = childAt(event->pos());
    for (QWidget* field : ui_.recordFields()) {
        if (under && (under == field || field->isAncestorOf(under))) {
            QMenu menu;
            addCopyCommands(menu);
            if (!menu.isEmpty())
                menu.exec(event->globalPos());
            return;
        }
    }
    showWindowMenu(event->globalPos());
}

} // namespace karvel::main_window
