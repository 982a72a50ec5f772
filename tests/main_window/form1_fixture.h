#pragma once

#include <deque>
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "main_window/form1.h"
#include "platform/file_io.h"
#include "platform/program_control.h"
#include "register_fixture.h"
#include "support/scripted_message_box.h"

namespace karvel::testing {

class RecordingOpener : public platform::UrlOpener {
public:
    void open(const QString& text) override { opened.push_back(text); }
    std::vector<QString> opened;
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

// A main window over a register of `records` sites "r0".."r(n-1)".
class Form1Test : public ::testing::Test {
public:
    void open(int records, platform::ProgramControl* programControl = nullptr)
    {
        file = folder.path("karvel1/site.mdb");
        {
            auto created = SiteRegister::create(file, password("pw"), fastKdf());
            for (int i = 0; i < records; ++i)
                created.add(site("r" + std::to_string(i)));
        }
        reg.emplace(LockedRegister::read(file).unlock(password("pw")));
        form = std::make_unique<main_window::Form1>(*reg, main_window::MainWindowServices{messages, programControl ? *programControl : program, browser, zip, medium,
                                            backupPassword, about});
    }

    std::vector<std::string> namesOnDisk() const { return siteNamesIn(file, "pw"); }

    QLineEdit* field(const char* name) const { return form->control<QLineEdit>(name); }
    QPlainTextEdit* notes() const { return form->control<QPlainTextEdit>("Text1"); }
    QToolButton* button(const char* name) const { return form->control<QToolButton>(name); }

    TempFolder folder;
    std::filesystem::path file;
    ScriptedMessageBox messages;
    RecordingProgram program;
    RecordingOpener browser;
    backup::ZipArchiver zip;
    FolderMedium medium;
    ScriptedBackupPassword backupPassword;
    platform::StoreRegistry registry{platform::RegistryStore{}};
    RecordingStarter programs;
    about::frmAbout about{about::AboutServices{messages, registry, programs, program}};
    std::optional<SiteRegister> reg;
    std::unique_ptr<main_window::Form1> form;
};

} // namespace karvel::testing
