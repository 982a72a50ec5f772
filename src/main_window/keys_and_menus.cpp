// SPDX-License-Identifier: GPL-3.0-or-later
// What daily users of a password register expect, added without changing
// the window: keyboard shortcuts for the command buttons, copying, locking
// and a new master password by key, and right-click menus on the fields,
// the list and the window. Reached by keys and menus only.
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QToolButton>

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

namespace karvel::main_window {

void MainWindow::installKeysAndMenus()
{
    // The command buttons, each through its own Click handler, and never
    // while it is disabled.
    const struct {
        QToolButton* button;
        void (RecordEditor::*Click)();
        QKeySequence keys;
    } commands[] = {
        {ui_.newButton, &RecordEditor::onNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {ui_.saveButton, &RecordEditor::onSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {ui_.modifyButton, &RecordEditor::onModify, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {ui_.deleteButton, &RecordEditor::onDelete, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
    };
    for (const auto& command : commands) {
        command.button->setToolTip(
            tr("%1 (%2)").arg(command.button->text(), command.keys.toString(QKeySequence::NativeText)));
        addShortcut(command.keys, [this, command] {
            clickIfEnabled(command.button, [this, command] { (editor_->*command.Click)(); });
        });
    }
    ui_.aboutButton->setToolTip(tr("%1 (%2)").arg(ui_.aboutButton->text(), QStringLiteral("F1")));
    addShortcut(QKeySequence(Qt::Key_F1), [this] {
        if (ui_.aboutButton->isEnabled())
            services_.about.show();
    });

    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { copies_->copyUserName(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copies_->copyPassword(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_U), [this] { copies_->copyAddress(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { lock_->lockOrUnlock(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [this] { lock_->changeMasterPassword(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { codes_->copyCode(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { onFind(); });
    // The navigation bar's four moves, by the keys beside them that no field
    // uses for itself, each through its button (never while it is greyed).
    const struct {
        QToolButton* button;
        QKeySequence keys;
    } moves[] = {
        {ui_.navigationBar->firstButton(), QKeySequence(Qt::ALT | Qt::Key_Home)},
        {ui_.navigationBar->previousButton(), QKeySequence(Qt::ALT | Qt::Key_PageUp)},
        {ui_.navigationBar->nextButton(), QKeySequence(Qt::ALT | Qt::Key_PageDown)},
        {ui_.navigationBar->lastButton(), QKeySequence(Qt::ALT | Qt::Key_End)},
    };
    for (const auto& move : moves) {
        move.button->setToolTip(
            tr("%1 (%2)").arg(move.button->toolTip(), move.keys.toString(QKeySequence::NativeText)));
        addShortcut(move.keys, [this, button = move.button] {
            if (button->isEnabled() && ui_.navigationBar->isEnabled())
                button->click();
        });
    }

    for (QWidget* field : std::initializer_list<QWidget*>{ui_.siteField, ui_.addressField, ui_.userNameField,
                                                          ui_.passwordField, ui_.notesField}) {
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

void MainWindow::addShortcut(const QKeySequence& keys, const std::function<void()>& action)
{
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, action);
}

void MainWindow::clickIfEnabled(QAbstractButton* button, const std::function<void()>& click)
{
    if (button->isEnabled() && !lock_->isLocked())
        click();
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
    copies_->addCopyActions(*menu);
    codes_->addCopyAction(*menu);
    if (field == ui_.passwordField && ui_.passwordField->isEnabled())
        menu->addAction(tr("Générer un mot de passe"), editor_, &RecordEditor::generatePassword);
    menu->exec(globalPos);
}

void MainWindow::showWindowMenu(const QPoint& globalPos)
{
    const bool locked = lock_->isLocked();
    QMenu menu;
    if (!locked) {
        copies_->addCopyActions(menu);
        codes_->addCopyAction(menu);
    }
    menu.addSeparator();
    menu.addAction(tr("Rechercher..."), QKeySequence(Qt::CTRL | Qt::Key_F), this, &MainWindow::onFind)
        ->setEnabled(!locked);
    menu.addAction(locked ? tr("Déverrouiller...") : tr("Verrouiller"), QKeySequence(Qt::CTRL | Qt::Key_L), lock_,
                   &RegisterLock::lockOrUnlock);
    QAction* change
        = menu.addAction(tr("Changer le mot de passe maître..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), lock_,
                         &RegisterLock::changeMasterPassword);
    change->setEnabled(!locked);
    menu.addSeparator();
    menu.addAction(tr("Importer..."), interchange_, &Interchange::importRecords)->setEnabled(!locked);
    menu.addAction(tr("Exporter..."), interchange_, &Interchange::exportRecords)->setEnabled(!locked);
    menu.addAction(tr("Fusionner un registre..."), merging_, &RegisterMerging::mergeRegister)->setEnabled(!locked);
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
        if (under && (under == field || field->isAncestorOf(under))) {
            QMenu menu;
            if (!lock_->isLocked()) {
                copies_->addCopyActions(menu);
                codes_->addCopyAction(menu);
            }
            if (!menu.isEmpty())
                menu.exec(event->globalPos());
            return;
        }
    }
    showWindowMenu(event->globalPos());
}

} // namespace karvel::main_window
