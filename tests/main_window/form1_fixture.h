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
#include "support/stand_ins.h"

namespace karvel::testing {

// A main window over a register of `records` sites "r0".."r(n-1)".
class Form1Test : public ::testing::Test {
public:
    // Without programControl the recording program is used.
    void open(int records, platform::ProgramControl* programControl = nullptr)
    {
        file = folder.path("karvel1/site.mdb");
        reg.emplace(numberedRegister(file, records));
        form = std::make_unique<main_window::Form1>(
            *reg, main_window::MainWindowServices{messages, programControl ? *programControl : program, browser,
                                                  backup, about});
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
    backup::BackupCommands backup{backup::BackupServices{zip, medium, messages, backupPassword}};
    std::optional<SiteRegister> reg;
    // Declared after reg, so the window is destroyed before the register it was built over.
    std::unique_ptr<main_window::Form1> form;
};

} // namespace karvel::testing
