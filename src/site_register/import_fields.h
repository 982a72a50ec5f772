// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every import does with the fields it reads, whichever the format.
#include <string>

namespace karvel {

// Go opens "http://" and the address: the scheme is not stored twice.
std::string addressOf(const std::string& url);

// `value` added to the notes on a line of its own, after `label`; nothing
// when it is empty.
void appendNote(std::string& notes, const char* label, const std::string& value);

} // namespace karvel
