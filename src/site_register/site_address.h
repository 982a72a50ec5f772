// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace karvel {

// Whether the address begins with a scheme and "://" ("https://",
// "ftp://"): a letter, then letters, digits, "+", "-" or ".".
bool hasScheme(std::string_view address);

// The address as Go opens it, and as it is copied and exported: as typed
// when it begins with a scheme, else behind "http://". Nothing else is
// trimmed, checked or changed.
std::string addressToOpen(std::string_view address);

} // namespace karvel
