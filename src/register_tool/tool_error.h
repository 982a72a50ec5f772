// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace karvel::register_tool {

// A command line the tool cannot carry out as given (unknown command,
// field or identity, missing argument): reported, exit status 1, nothing
// written. Raised before anything is opened where it can be.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& what)
        : std::runtime_error(what)
    {
    }
};

} // namespace karvel::register_tool
