// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_access.h"

#include "password_input.h"
#include "tool_error.h"

namespace karvel::register_tool {

SiteRegister openRegister(const std::filesystem::path& file)
{
    return LockedRegister::read(file).unlock(readPassword());
}

void checkIdentityText(const std::string& idText)
{
    if (!recordIdFromHex(idText))
        throw ToolError("'" + idText + "' is not a record identity (32 hexadecimal digits, as list --ids prints)");
}

RecordBookmark recordNamed(const SiteTable& table, const std::string& idText, const std::filesystem::path& file)
{
    checkIdentityText(idText);
    const std::optional<RecordBookmark> bookmark = table.bookmarkOf(*recordIdFromHex(idText));
    if (!bookmark)
        throw ToolError(file.string() + " holds no record " + idText);
    return *bookmark;
}

} // namespace karvel::register_tool
