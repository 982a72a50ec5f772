// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace karvel::platform {

// What tells this machine from the user's others: the system's machine
// identifier (/etc/machine-id, else the D-Bus one, else the host name) with
// the user's data folder, and the name people know it by (the host name).
struct ThisMachine {
    std::string identifier;
    std::string name;
};
ThisMachine thisMachine();

} // namespace karvel::platform
