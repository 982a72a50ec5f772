// SPDX-License-Identifier: GPL-3.0-or-later
#include "import_fields.h"

#include <string_view>

#include "platform/text.h"

namespace karvel {

std::string addressOf(const std::string& url)
{
    constexpr std::string_view http = "http://";
    if (platform::sameIgnoringAsciiCase(std::string_view(url).substr(0, http.size()), http))
        return url.substr(http.size());
    return url;
}

void appendNote(std::string& notes, const char* label, const std::string& value)
{
    if (value.empty())
        return;
    // Only notes that already hold text get a newline, so the notes never begin with one.
    if (!notes.empty())
        notes += '\n';
    notes += label;
    notes += value;
}

} // namespace karvel
