// SPDX-License-Identifier: GPL-3.0-or-later
#include "field_assignments.h"

#include <algorithm>
#include <array>

#include <sodium.h>

#include "password_input.h"
#include "platform/text.h"
#include "tool_error.h"

namespace karvel::register_tool {

namespace {

// Ties each field name a `field=value` argument may use to the SiteRecord member it sets, so one
// loop parses every field and one loop applies them all.
struct Field {
    std::string_view name;
    std::string SiteRecord::*member;
};

// Names are matched exactly and case by case, so "nom" or "Site" is an unknown field.
constexpr std::array<Field, 5> fields{{
    {"site", &SiteRecord::site},
    {"adresse", &SiteRecord::adresse},
    {"Nom", &SiteRecord::Nom},
    {"Passe", &SiteRecord::Passe},
    {"notes", &SiteRecord::notes},
}};

} // namespace

FieldAssignments::FieldAssignments(std::span<const std::string> arguments)
{
    for (const std::string& argument : arguments) {
        // Only the first "=" splits, so a value may hold more: "notes=a=b" gives the field notes
        // and the value "a=b".
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos)
            throw ToolError("'" + argument + "' is not field=value (fields: site adresse Nom Passe notes)");
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const auto field = std::ranges::find(fields, name, &Field::name);
        if (field == fields.end())
            throw ToolError("unknown field '" + std::string(name) + "' (fields: site adresse Nom Passe notes)");
        // Duplicates are found by the member they set, across all the arguments, so "site=a
        // site=b" throws.
        if (std::ranges::find(assignments_, field->member, &decltype(assignments_)::value_type::first)
            != assignments_.end())
            throw ToolError("field '" + std::string(name) + "' given twice");
        const std::string_view value = std::string_view(argument).substr(equals + 1);
        // "Passe=" with nothing after it skips this branch and stores an empty value, which
        // empties the password; only "-" defers to standard input.
        if (field->member == &SiteRecord::Passe && !value.empty()) {
            if (value != "-")
                throw ToolError("a password on the command line is seen by every user of the machine: write "
                                "Passe=- and give the password on the line after the master password");
            passwordFromInput_ = true;
            // The empty placeholder keeps Passe in the list, so a second Passe is still caught as
            // given twice.
            assignments_.emplace_back(field->member, std::string());
            continue;
        }
        if (!platform::isUtf8(value))
            throw ToolError("the value of field '" + std::string(name) + "' is not UTF-8");
        assignments_.emplace_back(field->member, std::string(value));
    }
}

SiteRecord FieldAssignments::appliedTo(SiteRecord record) const
{
    // Applied in argument order onto the copy taken by value: fields not named keep the record's
    // values, so edit changes only those given and add, starting from {}, leaves them empty.
    for (const auto& [member, value] : assignments_)
        record.*member = value;
    // The line is read here and not in the constructor, so callers that open the register first
    // have already taken the master password's line.
    if (passwordFromInput_) {
        const SecureBytes password = readRequiredPassword("Passe=-");
        const std::string_view text(reinterpret_cast<const char*>(password.data()), password.size());
        if (!platform::isUtf8(text))
            throw ToolError("the password given for Passe=- is not UTF-8");
        sodium_memzero(record.Passe.data(), record.Passe.size());
        record.Passe.assign(text);
    }
    return record;
}

} // namespace karvel::register_tool
