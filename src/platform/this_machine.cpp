// SPDX-License-Identifier: GPL-3.0-or-later
#include "this_machine.h"

#include <fstream>

#include <QStandardPaths>

#include <unistd.h>

namespace karvel::platform {

namespace {

std::string firstLineOf(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

ThisMachine thisMachine()
{
    ThisMachine machine{firstLineOf("/etc/machine-id"), hostName()};
    if (machine.identifier.empty())
        machine.identifier = firstLineOf("/var/lib/dbus/machine-id");
    if (machine.identifier.empty())
        machine.identifier = machine.name;
    // Cloned systems often share their machine-id, and two accounts on one
    // system each write as themselves: the user's data folder tells them
    // apart.
    machine.identifier += '\n';
    machine.identifier += QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    if (machine.name.empty())
        machine.name.assign(1, '?'); // (GCC 12 sees a false overlap in an assignment of "?")
    return machine;
}

} // namespace karvel::platform
