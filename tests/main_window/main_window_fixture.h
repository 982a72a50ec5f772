// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "main_window/main_window.h"
#include "main_window/navigation_bar.h"
#include "main_window/password_reveal.h"
#include "main_window/site_grid.h"
#include "platform/file_io.h"
#include "platform/widgets/program_control.h"
#include "platform/widgets/qt_secret_clipboard.h"
#include "support/desktop_stand_ins.h"
#include "support/register_fixture.h"
#include "support/scripted_message_box.h"
#include "support/stand_ins.h"

namespace karvel::testing {

// A main window over a register of `records` sites "r0".."r(n-1)".
class MainWindowTest : public ::testing::Test {
public:
    void open(int records, platform::ProgramControl* programControl = nullptr)
    {
        file = folder.path(registerName);
        reg.emplace(numberedRegister(file, records));
        form = std::make_unique<main_window::MainWindow>(*reg, services(programControl ? *programControl : program));
    }

    // The window's services: the stand-ins below, the real clipboard (the
    // offscreen platform keeps one in the process), short delays.
    main_window::MainWindowServices services(platform::ProgramControl& programControl)
    {
        main_window::MainWindowServices made{messages,
                                             programControl,
                                             browser,
                                             backup,
                                             about,
                                             clipboard,
                                             passwords,
                                             work,
                                             files,
                                             databaseKeys,
                                             std::chrono::milliseconds(200),
                                             std::chrono::minutes(10)};
        if (timeOfDay)
            made.now = [this] { return *timeOfDay; };
        if (typingSupport)
            made.autoType = desktop.services(*typingSupport);
        return made;
    }
    // The time the window's clock gives, where a test sets it.
    std::optional<std::chrono::system_clock::time_point> timeOfDay;
    // Auto-type over the desktop's stand-ins, where a test says whether this
    // session lets keys be typed; none as on a machine without X.
    std::optional<platform::TypingSupport> typingSupport;
    StandInDesktop desktop;

    std::vector<std::string> namesOnDisk() const { return siteNamesIn(file, "pw"); }

    const main_window::MainWindowControls& ui() const { return form->ui(); }
    // For the tables that check the controls' names themselves.
    template <typename T = QWidget>
    T* byName(const char* name) const
    {
        return form->findChild<T*>(QString::fromUtf8(name));
    }

    // Picks an entry of the menu that the next action opens.
    void chooseFromNextMenu(const QString& entry)
    {
        QTimer::singleShot(0, [entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->text() == entry && action->isEnabled()) {
                    menu->close();
                    action->trigger();
                    return;
                }
            menu->close();
        });
    }
    void rightClick(QWidget* widget, QPoint at = {})
    {
        if (at.isNull())
            at = widget->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
    }

    TempFolder folder;
    std::filesystem::path file;
    // Where open() puts the register, under the test's folder.
    std::string registerName = "karvel1/site.mdb";
    ScriptedMessageBox messages;
    RecordingProgram program;
    RecordingOpener browser;
    backup::ZipArchiver zip;
    FolderMedium medium;
    ScriptedBackupPassword backupPassword;
    InlineWork work;
    platform::QtSecretClipboard clipboard;
    ScriptedPasswords passwords;
    ScriptedFiles files;
    ScriptedDatabaseKeys databaseKeys;
    about::StoreInMemory store{about::StoreFile{}};
    RecordingStarter programs;
    about::AboutBox about{about::AboutServices{messages, store, programs, program}};
    backup::BackupCommands backup{backup::BackupServices{zip, medium, messages, backupPassword, work}};
    std::optional<SiteRegister> reg;
    std::unique_ptr<main_window::MainWindow> form;
};

} // namespace karvel::testing
