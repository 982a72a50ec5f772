// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "site_register/site_record.h"

namespace karvel::register_tool {

// The `field=value` arguments of add and edit, read before the register is
// opened so that a mistyped one costs no key derivation and writes nothing.
// A field is one of the table's five columns, spelt as they are (site,
// adresse, Nom, Passe, notes); its value is every byte after the first
// "=", which must be UTF-8. Throws ToolError for anything else, or for a
// field given twice.
//
// A password on the command line is read by every user of the machine
// (ps, /proc/PID/cmdline) for as long as the tool runs: Passe takes no
// value there but "-", which reads it from the next line of standard input
// once the master password has been read (or none, which empties it).
class FieldAssignments {
public:
    explicit FieldAssignments(std::span<const std::string> arguments);

    bool empty() const noexcept { return assignments_.empty(); }
    // `record` with the assigned fields put in place, the password read
    // from standard input when it is to be (ToolError when no line is left
    // or it is not UTF-8).
    SiteRecord appliedTo(SiteRecord record) const;

private:
    std::vector<std::pair<std::string SiteRecord::*, std::string>> assignments_;
    bool passwordFromInput_ = false;
};

} // namespace karvel::register_tool
