// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "site_register/secure_bytes.h"

namespace karvel::register_tool {

// The next line of standard input, as a password; the line read is wiped.
// Nothing left to read gives an empty password.
SecureBytes readPassword();
// The same, for a password that must be there: throws ToolError naming
// `whatFor` when standard input has no line left.
SecureBytes readRequiredPassword(const std::string& whatFor);

} // namespace karvel::register_tool
