// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QDialog>

#include "database_key_prompt.h"
#include "platform/file_chooser.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace karvel::main_window {

// The box's controls, each in a member of its own kind and name.
struct DatabaseKeyBoxControls {
    QLabel* introLabel;
    QLabel* passwordLabel;
    QLineEdit* passwordField;
    QCheckBox* noPasswordCheck;
    QLabel* keyFileLabel;
    QLineEdit* keyFileField;
    QPushButton* keyFileButton;
    QLabel* problemLabel;
    QPushButton* okButton;
    QPushButton* cancelButton;
};

// The key of a KeePass database to import: its password, its key file (typed,
// or chosen through `files`), or both; "Aucun mot de passe" for a key of
// the key file alone, since KeePass tells an empty password from none.
class DatabaseKeyBox : public QDialog {
    Q_OBJECT
public:
    DatabaseKeyBox(const DatabaseKeyQuestion& question, platform::FileChooser& files, QWidget* parent = nullptr);

    const DatabaseKeyBoxControls& controls() const { return controls_; }
    // What was given, taken out of the fields: the password's is wiped.
    DatabaseKey takeKey();

    void accept() override;

private:
    void chooseKeyFile();
    void showNoPassword(bool noPassword);
    void sayProblem(const QString& problem);
    std::optional<std::filesystem::path> keyFile() const;

    platform::FileChooser& files_;
    DatabaseKeyBoxControls controls_{};
};

// The real prompt: the box, modal over its owner.
class DialogDatabaseKeyPrompt : public DatabaseKeyPrompt {
public:
    explicit DialogDatabaseKeyPrompt(platform::FileChooser& files)
        : files_(files)
    {
    }
    // Once the main window is there, the box stands over it.
    void setOwner(QWidget* owner) { owner_ = owner; }
    std::optional<DatabaseKey> askDatabaseKey(const DatabaseKeyQuestion& question) override;

private:
    platform::FileChooser& files_;
    QWidget* owner_ = nullptr;
};

} // namespace karvel::main_window
