// SPDX-License-Identifier: GPL-3.0-or-later
// The record commands of the main window: New, Modify, Save, Delete. Each
// sets its buttons, arms its error trap, then sets the fields, the focus and
// the record source, in that order. Once the trap is armed, a failure of the
// record source ends the command at once, silently, and leaves what was
// already done in place.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "failure_messages/failure_messages.h"
#include "main_window.h"
#include "main_window_layout.h"
#include "platform/widgets/form_builder.h"

namespace karvel::main_window {

void MainWindow::setFieldsLocked(bool locked)
{
    // Always in this order: notes, address, user name, password, site.
    for (QWidget* field : std::initializer_list<QWidget*>{ui_.notesField, ui_.addressField, ui_.userNameField,
                                                          ui_.passwordField, ui_.siteField}) {
        field->setEnabled(!locked);
        platform::setBackground(field, locked ? LockedFieldColor : EntryFieldColor);
    }
}

void MainWindow::lockFields()
{
    setFieldsLocked(true);
}

void MainWindow::unlockFields()
{
    setFieldsLocked(false);
}

// Nouveau
void MainWindow::onNew()
{
    ui_.modifyButton->setEnabled(false);
    ui_.saveButton->setEnabled(true);
    ui_.deleteButton->setEnabled(true);
    try {
        unlockFields();
        ui_.siteField->setFocus();
        recordSource_->AddNew();
    } catch (const RegisterError&) {
    }
}

// Modifier
void MainWindow::onModify()
{
    ui_.newButton->setEnabled(false);
    ui_.saveButton->setEnabled(true);
    ui_.deleteButton->setEnabled(true);
    try {
        unlockFields();
        ui_.siteField->setFocus();
        recordSource_->setBookmark(recordSource_->LastModified());
    } catch (const RegisterError&) {
    }
}

// Enregistrer
void MainWindow::onSave()
{
    ui_.saveButton->setEnabled(false);
    ui_.modifyButton->setEnabled(true);
    ui_.newButton->setEnabled(true);
    try {
        lockFields(); // what was typed stays in the fields until the save writes it
        recordSource_->saveTyped();
    } catch (const SaveFailed&) {
        // The typed values stay pending in the fields for a later write;
        // the user must know they are not in the register.
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
    } catch (const RecordGone&) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
    } catch (const RegisterResealed&) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
    } catch (const NoCurrentRecord&) {
        // An empty register has no record for Modify to write into: what was
        // typed cannot be kept, and must not look saved.
        if (typed() != SiteRecord{}) {
            show(SiteRecord{});
            services_.messages.show(failure_messages::noRecordToModify(), platform::MsgBox::Stop);
        }
    } catch (const RegisterError&) {
    }
}

// Supprimer
void MainWindow::onDelete()
{
    try {
        const platform::MsgBoxAnswer answer
            = services_.messages.show(tr("Etes vous certain de vouloir supprimer cet enregistrement ?"),
                                      platform::MsgBox::YesNo + platform::MsgBox::Question, tr("Suppression..."));
        if (answer == platform::MsgBoxAnswer::Yes) {
            recordSource_->Delete();
            recordSource_->MoveNext();
            recordSource_->Refresh();
        }
    } catch (const RegisterError&) {
    }
}

} // namespace karvel::main_window
