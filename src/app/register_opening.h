// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

#include <QString>

#include "master_password_prompt.h"
#include "platform/background_work.h"
#include "platform/message_box.h"
#include "site_register/register_error.h"
#include "site_register/site_register.h"

namespace karvel::app {

// Opens the register as the program starts. Without a file, asks for a new
// master password and creates the register with the empty table. With one,
// asks for its master password until it is right. A file that cannot be
// opened is said so, and never written over. Each password is checked off
// the window's thread through `work`. Empty when the program is to end: the
// user cancelled, or the file cannot be used.
std::optional<SiteRegister> openRegisterAtStart(const std::filesystem::path& path, MasterPasswordPrompt& prompt,
                                                platform::MessageBox& messages, platform::BackgroundWork& work,
                                                const KdfParams& newRegisterKdf = KdfParams::fresh());

} // namespace karvel::app
