// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stand-ins for the platform's services: they record what the program asked
// of them and answer from a script.
#include <deque>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "backup/backup_commands.h"
#include "main_window/database_key_prompt.h"
#include "main_window/password_prompts.h"
#include "platform/background_work.h"
#include "platform/file_chooser.h"
#include "platform/program_starter.h"
#include "platform/removable_medium.h"
#include "platform/url_opener.h"
#include "platform/widgets/program_control.h"
#include "site_register/secure_bytes.h"
#include "support/inline_work.h"
#include "support/scripted_answers.h"

namespace karvel::testing {

// Answers the main window's master-password boxes from scripts, and
// records what was asked.
class ScriptedPasswords : public main_window::PasswordPrompts {
public:
    std::optional<SecureBytes> askToUnlock(bool afterWrongPassword) override
    {
        asked.push_back(afterWrongPassword ? "unlock again" : "unlock");
        return nextAnswer(unlock);
    }
    std::optional<SecureBytes> askCurrentPassword(bool afterWrongPassword) override
    {
        asked.push_back(afterWrongPassword ? "current again" : "current");
        return nextAnswer(current);
    }
    std::optional<SecureBytes> askNewPassword() override
    {
        asked.push_back("new");
        return nextAnswer(fresh);
    }
    std::optional<SecureBytes> askForOtherRegister(bool afterWrongPassword) override
    {
        asked.push_back(afterWrongPassword ? "other again" : "other");
        return nextAnswer(other);
    }
    main_window::ConflictFileAnswer askForConflictFile(const std::filesystem::path& file,
                                                       bool afterWrongPassword) override
    {
        asked.push_back((afterWrongPassword ? "conflict file again: " : "conflict file: ") + file.filename().string());
        if (refuseEveryConflictFile)
            return {std::nullopt, true};
        return {nextAnswer(other), false};
    }
    std::optional<SecureBytes> askNewDatabasePassword(const std::filesystem::path& database) override
    {
        asked.push_back("database: " + database.filename().string());
        return nextAnswer(databases);
    }
    std::deque<std::optional<std::string>> unlock, current, fresh, other, databases;
    // The conflict file's box answered "no other conflict file's password".
    bool refuseEveryConflictFile = false;
    std::vector<std::string> asked;
};

// Chooses the files the test names; none means Cancel.
class ScriptedFiles : public platform::FileChooser {
public:
    std::optional<std::filesystem::path> fileToOpen(const QString&, const QString&) override { return toOpen; }
    std::optional<std::filesystem::path> fileToSave(const QString&, const QString&) override { return toSave; }
    std::optional<std::filesystem::path> toOpen;
    std::optional<std::filesystem::path> toSave;
};

// Answers the box of a KeePass database's key from a script (none: Annuler,
// and Annuler too once the script has run out), and records each question.
class ScriptedDatabaseKeys : public main_window::DatabaseKeyPrompt {
public:
    struct Answer {
        std::optional<std::string> password; // none: no password part
        std::optional<std::filesystem::path> keyFile;
    };
    std::optional<main_window::DatabaseKey> askDatabaseKey(const main_window::DatabaseKeyQuestion& question) override
    {
        asked.push_back(question);
        if (whileAsked)
            whileAsked();
        if (answers.empty())
            return std::nullopt;
        const std::optional<Answer> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return std::nullopt;
        main_window::DatabaseKey key;
        if (answer->password)
            key.password = SecureBytes::copyOf(*answer->password);
        key.keyFile = answer->keyFile;
        return key;
    }
    std::deque<std::optional<Answer>> answers;
    std::vector<main_window::DatabaseKeyQuestion> asked;
    // What happens while the box is open (the idle lock, say).
    std::function<void()> whileAsked;
};

class RecordingOpener : public platform::UrlOpener {
public:
    void open(const QString& text) override
    {
        if (missing)
            throw platform::UrlOpenError("no opener");
        opened.push_back(text);
    }
    std::vector<QString> opened;
    bool missing = false; // as on a desktop without xdg-open
};

// A removable medium that is a temporary folder, or none.
class FolderMedium : public platform::RemovableMedium {
public:
    std::optional<std::filesystem::path> root() const override { return folder; }
    std::optional<std::filesystem::path> folder;
};

class ScriptedBackupPassword : public backup::BackupPasswordPrompt {
public:
    std::optional<SecureBytes> askForBackup(bool afterWrongPassword) override
    {
        asked.push_back(afterWrongPassword);
        return nextAnswer(answers);
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<bool> asked;
};

class RecordingStarter : public platform::ProgramStarter {
public:
    void start(const std::string& path, int windowStyle) override
    {
        started.emplace_back(path, windowStyle);
        if (fail || (failOnEmpty && path.empty()))
            throw platform::StartError("cannot start " + path);
    }
    std::vector<std::pair<std::string, int>> started;
    bool fail = false;
    bool failOnEmpty = true; // as the real starter does
};

class RecordingProgram : public platform::ProgramControl {
public:
    void end() override { ++ends; }
    void windowClosed() override { ++closed; }
    int ends = 0;
    int closed = 0;
};

} // namespace karvel::testing
