// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

#include "about/about_box.h"
#include "backup/backup_commands.h"
#include "database_key_prompt.h"
#include "password_prompts.h"
#include "platform/background_work.h"
#include "platform/file_chooser.h"
#include "platform/message_box.h"
#include "platform/secret_clipboard.h"
#include "platform/url_opener.h"
#include "platform/widgets/program_control.h"

namespace karvel::main_window {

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
};

} // namespace karvel::main_window
