// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "about/about_box.h"
#include "backup/backup_commands.h"
#include "database_key_prompt.h"
#include "password_prompts.h"
#include "platform/background_work.h"
#include "platform/file_chooser.h"
#include "platform/message_box.h"
#include "platform/secret_clipboard.h"
#include "platform/settings.h"
#include "platform/url_opener.h"
#include "platform/widgets/program_control.h"
#include "platform/x11/active_window.h"
#include "platform/x11/global_key.h"
#include "platform/x11/key_typer.h"
#include "platform/x11/typing_support.h"

namespace karvel::main_window {

// What auto-type reaches of the desktop. Each X object serves one thread at
// a time, so each is made where it is used: the window's thread makes an
// active window and the global key once, the typing's own thread a typer
// and an active window for each typing. None is made unless `support` says
// keys can be typed; the program leaves them empty then.
struct AutoTypeServices {
    platform::TypingSupport support = platform::TypingSupport::NoXServer;
    std::function<std::unique_ptr<platform::KeyTyper>()> typer;
    std::function<std::unique_ptr<platform::ActiveWindow>()> activeWindow;
    std::function<std::unique_ptr<platform::GlobalKey>()> globalKey;
    // The program's settings file, where the global key is chosen; none:
    // every setting as by default.
    std::shared_ptr<const platform::Settings> settings;
    // How often the active window is read while KARVEL is not the active
    // application, to know where the user was before it.
    std::chrono::milliseconds followActiveWindowEvery{250};
    // How long the window manager has to make the target active again, and
    // how long its program then has to give the focus back to its field:
    // a browser does so a moment after the window manager says it is
    // active, and the first keys were seen lost before that.
    std::chrono::milliseconds activationWithin{3000};
    std::chrono::milliseconds focusSettles{300};
};

// What the main window reaches of the platform; the program passes the real
// ones, tests their stand-ins.
struct MainWindowServices {
    platform::MessageBox& messages;
    platform::ProgramControl& program;
    platform::UrlOpener& browser;
    backup::BackupCommands& backup;
    about::AboutBox& about;
    // For the additions of daily use: copying, locking, a new master password.
    platform::SecretClipboard& clipboard;
    PasswordPrompts& passwords;
    platform::BackgroundWork& work;
    // For import and export; the key of a KeePass database to import.
    platform::FileChooser& files;
    DatabaseKeyPrompt& databaseKeys;
    std::chrono::milliseconds clipboardClearsAfter = std::chrono::seconds(20);
    std::chrono::milliseconds locksWhenIdleFor = std::chrono::minutes(10);
    // Whether the desktop lets a window stay above the others (a Wayland
    // session without XWayland does not).
    bool windowsCanStayOnTop = true;
    // The time of day, for the one-time codes.
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    // Auto-type: the record typed into another program's window.
    AutoTypeServices autoType{};
};

} // namespace karvel::main_window
