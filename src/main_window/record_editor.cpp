// SPDX-License-Identifier: GPL-3.0-or-later
// The record editor. The record commands (New, Modify, Save, Delete) each
// set their buttons, arm their error trap, then set the fields, the focus
// and the record source, in that order. Once the trap is armed, a failure
// of the record source ends the command at once, silently, and leaves what
// was already done in place. Enter in a record field moves the focus to the
// next field of the chain: site, address, user name, password, notes; the
// notes keep Enter as a new line. Only the key code is read.
#include "record_editor.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "failure_messages/failure_messages.h"
#include "notes_display.h"
#include "password_reveal.h"
#include "platform/text.h"
#include "platform/widgets/form_builder.h"
#include "site_register/password_generator.h"

namespace karvel::main_window {

using platform::fromQt;
using platform::toQt;

RecordEditor::RecordEditor(const MainWindowControls& ui, PasswordReveal& reveal, platform::MessageBox& messages,
                           std::optional<RecordSource>& records, QObject* parent)
    : QObject(parent)
    , ui_(ui)
    , reveal_(reveal)
    , messages_(messages)
    , records_(records)
    , notes_(new NotesDisplay(ui.notesField, this))
{
    connect(ui_.newButton, &QToolButton::clicked, this, &RecordEditor::onNew);
    connect(ui_.modifyButton, &QToolButton::clicked, this, &RecordEditor::onModify);
    connect(ui_.saveButton, &QToolButton::clicked, this, &RecordEditor::onSave);
    connect(ui_.deleteButton, &QToolButton::clicked, this, &RecordEditor::onDelete);
    for (const EnterLink& link : enterChain())
        link.field->installEventFilter(this);
}

RecordEditor::~RecordEditor()
{
    wipe(shown_);
}

void RecordEditor::show(const SiteRecord& record)
{
    overwrite(shown_, record);
    ui_.siteField->setText(toQt(record.site));
    ui_.addressField->setText(toQt(record.adresse));
    ui_.userNameField->setText(toQt(record.Nom));
    ui_.passwordField->setText(toQt(record.Passe));
    notes_->show(toQt(record.notes));
    ui_.notesField->document()->setModified(false);
    reveal_.setRevealed(false);
}

SiteRecord RecordEditor::typed() const
{
    // A field the user has not edited hands back exactly what it was given,
    // whatever the widget made of it for display.
    const auto line = [](const QLineEdit* field, const std::string& shown) {
        return field->isModified() ? fromQt(field->text()) : shown;
    };
    return {line(ui_.siteField, shown_.site), line(ui_.addressField, shown_.adresse),
            line(ui_.userNameField, shown_.Nom), line(ui_.passwordField, shown_.Passe), typedNotes()};
}

std::string RecordEditor::typedNotes() const
{
    // Notes shown in part cannot be changed in the field: they are handed
    // back whole.
    return ui_.notesField->document()->isModified() && notes_->whole() ? fromQt(ui_.notesField->toPlainText())
                                                                       : shown_.notes;
}

void RecordEditor::setFieldsLocked(bool locked)
{
    // Always in this order: notes, address, user name, password, site.
    for (QWidget* field : std::initializer_list<QWidget*>{ui_.notesField, ui_.addressField, ui_.userNameField,
                                                          ui_.passwordField, ui_.siteField}) {
        field->setEnabled(!locked);
        platform::setBackground(field, locked ? LockedFieldColor : EntryFieldColor);
    }
}

void RecordEditor::lockFields()
{
    setFieldsLocked(true);
}

void RecordEditor::unlockFields()
{
    setFieldsLocked(false);
}

// Nouveau
void RecordEditor::onNew()
{
    ui_.modifyButton->setEnabled(false);
    ui_.saveButton->setEnabled(true);
    ui_.deleteButton->setEnabled(true);
    try {
        unlockFields();
        ui_.siteField->setFocus();
        records_->AddNew();
    } catch (const RegisterError&) {
        // The record typed before could not be written: it stays in the
        // fields, still pending, and the next write says why if it fails
        // again; nothing of it is lost.
    }
}

// Modifier
void RecordEditor::onModify()
{
    ui_.newButton->setEnabled(false);
    ui_.saveButton->setEnabled(true);
    ui_.deleteButton->setEnabled(true);
    try {
        unlockFields();
        ui_.siteField->setFocus();
        records_->setBookmark(records_->LastModified());
    } catch (const RegisterError&) {
        // Nothing modified yet in this run (NothingModified), that record
        // gone since, or a pending write that failed: the fields open on
        // the record shown, which is what is modified; a write that failed
        // is said when it is tried again.
    }
}

// Enregistrer
void RecordEditor::onSave()
{
    ui_.saveButton->setEnabled(false);
    ui_.modifyButton->setEnabled(true);
    ui_.newButton->setEnabled(true);
    SiteRecord record = typed();
    try {
        lockFields(); // what was typed stays in the fields until the save writes it
        records_->save(record);
    } catch (const NoCurrentRecord&) {
        // An empty register has no record for Modify to write into: what was
        // typed cannot be kept, and must not look saved.
        if (record != SiteRecord{}) {
            show(SiteRecord{});
            messages_.show(failure_messages::noRecordToModify(), platform::MsgBox::Stop);
        }
    } catch (const RegisterError&) {
        // The typed values stay pending in the fields for a later write;
        // the user must know they are not in the register.
        messages_.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
    }
    wipe(record); // a short password is held in the string itself, on this stack
}

// Supprimer
void RecordEditor::onDelete()
{
    const platform::MsgBoxAnswer answer
        = messages_.show(tr("Etes vous certain de vouloir supprimer cet enregistrement ?"),
                         platform::MsgBox::YesNo + platform::MsgBox::Question, tr("Suppression..."));
    if (answer != platform::MsgBoxAnswer::Yes)
        return;
    try {
        records_->Delete();
    } catch (const NoCurrentRecord&) {
        return; // an empty register: nothing to delete, nothing to say
    } catch (const RegisterError&) {
        // The record shown stays: the user must know it is still there.
        messages_.show(failure_messages::recordNotDeleted(std::current_exception()), platform::MsgBox::Stop);
        return;
    }
    try {
        records_->MoveNext();
        records_->Refresh();
    } catch (const RegisterError&) {
        // The delete is written; an empty register has no next record, and
        // a file that cannot be read again now is said at the next write.
    }
}

bool RecordEditor::fieldsOpen() const
{
    return ui_.siteField->isEnabled();
}

void RecordEditor::generatePassword()
{
    if (!ui_.passwordField->isEnabled())
        return;
    std::string generated = karvel::generatePassword();
    ui_.passwordField->setText(QString::fromStdString(generated));
    ui_.passwordField->setModified(true); // typed, for the write-back
    std::fill(generated.begin(), generated.end(), '\0');
    reveal_.setRevealed(false);
}

namespace {
int keyCodeOf(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ? RecordEditor::KeyEnter : event.key();
}
} // namespace

// Each field with its KeyDown handler and the field Enter moves to.
std::array<RecordEditor::EnterLink, 4> RecordEditor::enterChain() const
{
    return {{{ui_.siteField, ui_.addressField, &RecordEditor::onSiteKeyDown},
             {ui_.addressField, ui_.userNameField, &RecordEditor::onAddressKeyDown},
             {ui_.userNameField, ui_.passwordField, &RecordEditor::onUserNameKeyDown},
             {ui_.passwordField, ui_.notesField, &RecordEditor::onPasswordKeyDown}}};
}

void RecordEditor::moveOnEnter(const QLineEdit* field, int KeyCode)
{
    if (KeyCode != KeyEnter)
        return;
    for (const EnterLink& link : enterChain())
        if (link.field == field)
            link.next->setFocus();
}

void RecordEditor::onSiteKeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.siteField, KeyCode);
}

void RecordEditor::onAddressKeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.addressField, KeyCode);
}

void RecordEditor::onUserNameKeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.userNameField, KeyCode);
}

void RecordEditor::onPasswordKeyDown(int KeyCode, int /*Shift*/)
{
    moveOnEnter(ui_.passwordField, KeyCode);
}

bool RecordEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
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
    return QObject::eventFilter(watched, event);
}

} // namespace karvel::main_window
