// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "backup/backup_commands.h"
#include "main_window/password_prompts.h"
#include "master_password_prompt.h"
#include "platform/message_box.h"

class QLabel;
class QProgressBar;
class QLineEdit;
class QPushButton;

namespace karvel::app {

// The master password box: one field for an existing register, two (typed
// alike) for a new one.
class MasterPasswordDialog : public QDialog {
    Q_OBJECT
public:
    // Existing: to open (or unlock) the register; New: the first master
    // password; Backup: a backup's own; Current: the one in use, before it
    // is changed; Change: the new one; OtherRegister: that of a register to
    // merge; ConflictFile: that of the conflict file `file`, which came by
    // itself; NewDatabase: that of the KeePass database about to be written
    // as `file`.
    enum class Mode { Existing, New, Backup, Current, Change, OtherRegister, ConflictFile, NewDatabase };
    // A weak new password is confirmed through `messages` before it is taken.
    MasterPasswordDialog(Mode mode, bool afterWrongPassword, platform::MessageBox& messages, QWidget* parent = nullptr,
                         const QString& file = QString());

    // The typed password, taken out of the fields, which are wiped.
    SecureBytes takePassword();

    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmationField() const { return confirmation_; }
    QLabel* problemLabel() const { return problem_; }
    // The strength of the new password, as typed (New and Change only).
    QLabel* strengthLabel() const { return strength_; }
    QProgressBar* strengthBar() const { return strengthBar_; }
    QPushButton* okButton() const { return ok_; }
    // ConflictFile only: "Ignorer toutes les copies", and whether it ended
    // the box.
    QPushButton* askNoMoreButton() const { return askNoMore_; }
    bool askNoMoreChosen() const { return askNoMoreChosen_; }

    void accept() override;

private:
    void showStrength();

    Mode mode_;
    platform::MessageBox& messages_;
    QLineEdit* password_;
    QLineEdit* confirmation_ = nullptr;
    QLabel* problem_;
    QPushButton* ok_;
    QPushButton* askNoMore_ = nullptr;
    bool askNoMoreChosen_ = false;
    QLabel* strength_ = nullptr;
    QProgressBar* strengthBar_ = nullptr;
};

// The real prompts: show the dialog, modal.
class DialogPasswordPrompt : public MasterPasswordPrompt,
                             public backup::BackupPasswordPrompt,
                             public main_window::PasswordPrompts {
public:
    explicit DialogPasswordPrompt(platform::MessageBox& messages)
        : messages_(messages)
    {
    }
    // Once the main window is there, the boxes stand over it.
    void setOwner(QWidget* owner) { owner_ = owner; }
    std::optional<SecureBytes> askNew() override;
    std::optional<SecureBytes> askExisting(bool afterWrongPassword) override;
    std::optional<SecureBytes> askForBackup(bool afterWrongPassword) override;
    std::optional<SecureBytes> askToUnlock(bool afterWrongPassword) override;
    std::optional<SecureBytes> askCurrentPassword(bool afterWrongPassword) override;
    std::optional<SecureBytes> askNewPassword() override;
    std::optional<SecureBytes> askForOtherRegister(bool afterWrongPassword) override;
    main_window::ConflictFileAnswer askForConflictFile(const std::filesystem::path& file,
                                                       bool afterWrongPassword) override;
    std::optional<SecureBytes> askNewDatabasePassword(const std::filesystem::path& database) override;

private:
    // The box shown, modal; `file` names the conflict file it asks for.
    main_window::ConflictFileAnswer answer(MasterPasswordDialog::Mode mode, bool afterWrongPassword,
                                           const QString& file);
    std::optional<SecureBytes> run(MasterPasswordDialog::Mode mode, bool afterWrongPassword);

    platform::MessageBox& messages_;
    QWidget* owner_ = nullptr;
};

} // namespace karvel::app
