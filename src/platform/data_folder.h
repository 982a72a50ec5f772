// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace karvel::platform {

// Where the register file lives: karvel1/site.mdb in the user's data folder
// ($XDG_DATA_HOME, ~/.local/share by default).
std::filesystem::path registerFilePath();

} // namespace karvel::platform
