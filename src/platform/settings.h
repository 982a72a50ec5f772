// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace karvel::platform {

// The program's own settings, as the user writes them: text values, each
// under a name "Group/Key".
class Settings {
public:
    virtual ~Settings() = default;
    // None when the setting is not written.
    virtual std::optional<std::string> value(std::string_view name) const = 0;
    // Where the user writes them, as a message names it.
    virtual std::string place() const = 0;
};

} // namespace karvel::platform
