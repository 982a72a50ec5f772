// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_input.h"

#include <iostream>
#include <string>

#include <sodium.h>

#include "tool_error.h"

namespace karvel::register_tool {

namespace {

bool readLine(SecureBytes& password)
{
    std::string line;
    // At end of input getline fails and leaves the line empty, so an empty password is still
    // stored and only the result tells the two apart.
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    password = SecureBytes::copyOf(line);
    // The std::string's copy is wiped once its bytes are in SecureBytes.
    sodium_memzero(line.data(), line.size());
    return read;
}

} // namespace

SecureBytes readPassword()
{
    SecureBytes password;
    readLine(password);
    return password;
}

SecureBytes readRequiredPassword(const std::string& whatFor)
{
    SecureBytes password;
    // An empty line passes: only a missing line throws.
    if (!readLine(password))
        throw ToolError("no password on standard input for " + whatFor);
    return password;
}

} // namespace karvel::register_tool
