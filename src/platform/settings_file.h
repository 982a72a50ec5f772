// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include "settings.h"

namespace karvel::platform {

// The user's settings file: $XDG_CONFIG_HOME/karvel/karvel.conf
// (~/.config/karvel/karvel.conf by default).
std::filesystem::path userSettingsFile();

// Settings read from an INI file ("[Group]" then "Key=value" lines), which
// the program never writes: a file that is missing or unreadable gives no
// setting.
class SettingsFile : public Settings {
public:
    explicit SettingsFile(std::filesystem::path file);
    std::optional<std::string> value(std::string_view name) const override;
    std::string place() const override;

private:
    std::filesystem::path file_;
};

} // namespace karvel::platform
