// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/frm_about.h"
#include "backup/backup_commands.h"
#include "platform/message_box.h"
#include "platform/program_control.h"
#include "platform/url_opener.h"

namespace karvel::main_window {

// What the main window reaches of the platform; the program passes the real
// ones, tests their stand-ins.
struct MainWindowServices {
    platform::MessageBox& messages;
    platform::ProgramControl& program;
    platform::UrlOpener& browser;
    backup::BackupCommands& backup;
    about::frmAbout& about;
};

} // namespace karvel::main_window
