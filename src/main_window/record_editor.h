// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>

#include <QObject>

#include "main_window_layout.h"
#include "platform/message_box.h"
#include "site_register/bound_fields.h"
#include "site_register/record_source.h"

class QLineEdit;

namespace karvel::main_window {

class PasswordReveal;

// The record editor: the five fields bound to the record source (it is the
// source's bound fields), the record commands New, Modify, Save and Delete
// with the buttons they set, the Enter chain through the fields, and the
// fields' locking. The record source itself is the window's: it may be
// gone while the register is locked.
class NotesDisplay;

class RecordEditor : public QObject, public BoundFields {
    Q_OBJECT
public:
    RecordEditor(const MainWindowControls& ui, PasswordReveal& reveal, platform::MessageBox& messages,
                 std::optional<RecordSource>& records, QObject* parent);
    ~RecordEditor() override;

    // Bound fields: site, address, user name, password, notes.
    void show(const SiteRecord& record) override;
    SiteRecord typed() const override;
    // The notes alone, as typed() gives them.
    std::string typedNotes() const;

    void onNew(); // Nouveau
    void onModify(); // Modifier
    void onSave(); // Enregistrer
    void onDelete(); // Supprimer

    void setFieldsLocked(bool locked);
    bool fieldsOpen() const;
    // Fills the open password field with a generated password, masked.
    void generatePassword();

    // Key code of Enter in the fields' KeyDown handlers.
    static constexpr int KeyEnter = 13;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lockFields();
    void unlockFields();

    // The Enter chain through the record fields.
    void onSiteKeyDown(int KeyCode, int Shift);
    void onAddressKeyDown(int KeyCode, int Shift);
    void onUserNameKeyDown(int KeyCode, int Shift);
    void onPasswordKeyDown(int KeyCode, int Shift);
    struct EnterLink {
        QLineEdit* field;
        QWidget* next;
        void (RecordEditor::*KeyDown)(int KeyCode, int Shift);
    };
    std::array<EnterLink, 4> enterChain() const;
    void moveOnEnter(const QLineEdit* field, int KeyCode);

    const MainWindowControls& ui_;
    PasswordReveal& reveal_;
    platform::MessageBox& messages_;
    std::optional<RecordSource>& records_;
    NotesDisplay* notes_;
    SiteRecord shown_;
};

} // namespace karvel::main_window
