// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>

#include "about/about_box.h"
#include "about/store_file.h"
#include "backup/archiver.h"
#include "backup/backup_commands.h"
#include "command_line.h"
#include "main_window/database_key_box.h"
#include "main_window/main_window.h"
#include "master_password_dialog.h"
#include "platform/application_info.h"
#include "platform/data_folder.h"
#include "platform/process_hardening.h"
#include "platform/program_starter.h"
#include "platform/removable_medium.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/url_opener.h"
#include "platform/widgets/application_start.h"
#include "platform/widgets/program_control.h"
#include "platform/widgets/qt_background_work.h"
#include "platform/widgets/qt_file_chooser.h"
#include "platform/widgets/qt_french.h"
#include "platform/widgets/qt_message_box.h"
#include "platform/widgets/qt_secret_clipboard.h"
#include "platform/widgets/window_order.h"
#include "platform/x11/typing_support.h"
#include "platform/x11/x11_active_window.h"
#include "platform/x11/x11_global_key.h"
#include "platform/x11/x11_key_typer.h"
#include "register_opening.h"

// The one place where the program puts the real pieces together.
int main(int argc, char* argv[])
{
    // Done first, before any secret can be in memory.
    karvel::platform::disableCoreDumps();
    karvel::platform::ApplicationStart start; // before the application object: Qt chooses its theme then
    QApplication application(argc, argv);
    start.apply();
    QApplication::setApplicationName(QString::fromUtf8(karvel::platform::ApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(karvel::platform::VersionMajor)
                                            .arg(karvel::platform::VersionMinor)
                                            .arg(karvel::platform::VersionRevision));
    // Translators go in before CommandLine is built, since its constructor translates its texts.
    karvel::platform::installQtFrench();
    karvel::platform::installProgramFrench(QStringLiteral(":/karvel/translations/karvel_fr.qm"));
    karvel::app::CommandLine commandLine;
    // A bad command line prints the error and the full help to stderr and exits with 1, before any
    // register is touched.
    if (!commandLine.parse(QApplication::arguments())) {
        std::fputs(qPrintable(commandLine.errorText() + QLatin1Char('\n') + commandLine.helpText()), stderr);
        return 1;
    }
    // Help wins when both options are given; either one prints to stdout and exits with 0.
    if (commandLine.helpAsked() || commandLine.versionAsked()) {
        std::fputs(qPrintable(commandLine.helpAsked() ? commandLine.helpText()
                                                      : QApplication::applicationName() + QLatin1Char(' ')
                                                            + QApplication::applicationVersion() + QLatin1Char('\n')),
                   stdout);
        return 0;
    }
    try {
        // Sodium is initialised before the register is opened or any secret is handled.
        karvel::initialiseSodium();
        karvel::platform::QtMessageBox messages;
        karvel::app::DialogPasswordPrompt prompt(messages);
        karvel::platform::QtBackgroundWork work;
        // With no file argument the register is the one under the user's data folder; an empty
        // result ends the program with 0.
        std::optional<karvel::SiteRegister> siteRegister = karvel::app::openRegisterAtStart(
            commandLine.registerFile(karvel::platform::userDataFolder() / karvel::app::RegisterInDataFolder), prompt,
            messages, work);
        if (!siteRegister)
            return 0;
        siteRegister->keepOwnState(
            karvel::OwnState(karvel::OwnState::fileFor(karvel::platform::userDataFolder(), siteRegister->path())));

        // These services are locals declared before the window, so they are destroyed after it and
        // outlive every reference the window, the about box and the backup commands keep.
        karvel::platform::QtProgramControl program;
        karvel::platform::DesktopUrlOpener browser;
        karvel::backup::ZipArchiver zip;
        karvel::platform::MountedRemovableMedium medium;
        karvel::about::StoreFileEntries store(karvel::about::StoreFilePath);
        karvel::platform::DetachedProgramStarter programs;
        // AboutBox and BackupCommands receive references to the services declared just above.
        karvel::about::AboutBox about({messages, store, programs, program});
        karvel::backup::BackupCommands backup({zip, medium, messages, prompt, work});
        karvel::platform::QtSecretClipboard clipboard;
        karvel::platform::QtFileChooser files;
        karvel::main_window::DialogDatabaseKeyPrompt databaseKeys(files);
        // Auto-type reaches the X server only where this session lets keys
        // be typed; elsewhere it says why when asked.
        karvel::main_window::AutoTypeServices autoType;
        autoType.support = karvel::platform::typingSupport();
        autoType.settings = std::make_shared<karvel::platform::SettingsFile>(karvel::platform::userSettingsFile());
        // The three factories are set only when typing is possible; otherwise they stay empty and
        // only the support value and the settings are passed on.
        if (autoType.support == karvel::platform::TypingSupport::Possible) {
            autoType.typer = [] { return std::make_unique<karvel::platform::X11KeyTyper>(); };
            autoType.activeWindow = [] { return std::make_unique<karvel::platform::X11ActiveWindow>(); };
            autoType.globalKey = [] { return std::make_unique<karvel::platform::X11GlobalKey>(); };
        }
        // The clipboard's and the idle lock's delays are the window's own.
        karvel::main_window::MainWindow mainWindow(*siteRegister,
                                                   {.messages = messages,
                                                    .program = program,
                                                    .browser = browser,
                                                    .backup = backup,
                                                    .about = about,
                                                    .clipboard = clipboard,
                                                    .passwords = prompt,
                                                    .work = work,
                                                    .files = files,
                                                    .databaseKeys = databaseKeys,
                                                    .windowsCanStayOnTop = karvel::platform::windowsCanStayOnTop(),
                                                    .autoType = autoType});
        // Owners are set only once the window exists: boxes shown while opening the register had
        // none, later ones stand over the window.
        messages.setOwner(&mainWindow);
        prompt.setOwner(&mainWindow);
        work.setOwner(&mainWindow);
        files.setOwner(&mainWindow);
        databaseKeys.setOwner(&mainWindow);
        mainWindow.showAtStart();
        const int exitCode = application.exec();
        clipboard.clearOurSecret(); // a copied secret does not outlive the program
        return exitCode;
    } catch (const std::exception& error) {
        // The boxes above belong to the try block and are gone here, so a fresh box reports the
        // error, its text passed through displayText first.
        karvel::platform::QtMessageBox().show(
            QCoreApplication::translate("main", "KARVEL a rencontré une erreur et va se fermer :\n%1")
                .arg(karvel::platform::displayText(std::string(error.what()))),
            karvel::platform::MsgBox::Stop);
        return 1;
    }
}
