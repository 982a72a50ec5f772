// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "backup/backup_commands.h"
#include "master_password_prompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace karvel::app {

// The master password box: one field for an existing register, two (typed
// alike) for a new one.
class MasterPasswordDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Existing, New, Backup };
    MasterPasswordDialog(Mode mode, bool afterWrongPassword, QWidget* parent = nullptr);

    // The typed password, taken out of the fields, which are wiped.
    SecureBytes takePassword();

    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmationField() const { return confirmation_; }
    QLabel* problemLabel() const { return problem_; }
    QPushButton* okButton() const { return ok_; }

    void accept() override;

private:
    Mode mode_;
    QLineEdit* password_;
    QLineEdit* confirmation_ = nullptr;
    QLabel* problem_;
    QPushButton* ok_;
};

// The real prompts: show the dialog, modal.
class DialogPasswordPrompt : public MasterPasswordPrompt, public backup::BackupPasswordPrompt {
public:
    // Once the main window is there, the boxes stand over it.
    void setOwner(QWidget* owner) { owner_ = owner; }
    std::optional<SecureBytes> askNew() override;
    std::optional<SecureBytes> askExisting(bool afterWrongPassword) override;
    std::optional<SecureBytes> askForBackup(bool afterWrongPassword) override;

private:
    QWidget* owner_ = nullptr;
};

} // namespace karvel::app
