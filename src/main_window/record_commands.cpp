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
#include "form1.h"
#include "form1_layout.h"
#include "platform/widgets/form_builder.h"

namespace karvel::main_window {

void Form1::setFieldsLocked(bool locked)
{
    // Always in this order: notes, address, user name, password, site.
    for (QWidget* field : std::initializer_list<QWidget*>{ui_.Text1, ui_.Text2, ui_.Text3, ui_.Text4, ui_.Text5}) {
        field->setEnabled(!locked);
        platform::setBackground(field, locked ? LockedFieldColor : EntryFieldColor);
    }
}

void Form1::lockFields()
{
    setFieldsLocked(true);
}

void Form1::unlockFields()
{
    setFieldsLocked(false);
}

// Nouveau
void Form1::Command1_Click()
{
    ui_.Command11->setEnabled(false);
    ui_.Command2->setEnabled(true);
    ui_.Command3->setEnabled(true);
    try {
        unlockFields();
        ui_.Text5->setFocus();
        recordSource_->AddNew();
    } catch (const RegisterError&) {
    }
}

// Modifier
void Form1::Command11_Click()
{
    ui_.Command1->setEnabled(false);
    ui_.Command2->setEnabled(true);
    ui_.Command3->setEnabled(true);
    try {
        unlockFields();
        ui_.Text5->setFocus();
        recordSource_->setBookmark(recordSource_->LastModified());
    } catch (const RegisterError&) {
    }
}

// Enregistrer
void Form1::Command2_Click()
{
    ui_.Command2->setEnabled(false);
    ui_.Command11->setEnabled(true);
    ui_.Command1->setEnabled(true);
    try {
        lockFields(); // what was typed stays in the fields: the move below writes it
        recordSource_->MoveLast(0);
        recordSource_->setBookmark(recordSource_->LastModified());
    } catch (const SaveFailed& error) {
        // The typed values stay pending in the fields for a later write;
        // the user must know they are not in the register.
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
    } catch (const RecordGone& error) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
    } catch (const RegisterResealed& error) {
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
void Form1::Command3_Click()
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
