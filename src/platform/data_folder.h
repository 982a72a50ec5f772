// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace karvel::platform {

// The user's data folder: $XDG_DATA_HOME, ~/.local/share by default.
std::filesystem::path userDataFolder();

} // namespace karvel::platform
