// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_address.h"

namespace karvel {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(char c)
{
    return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

bool hasScheme(std::string_view address)
{
    const std::size_t end = address.find("://");
    if (end == std::string_view::npos || end == 0 || !isLetter(address[0]))
        return false;
    for (std::size_t i = 1; i < end; ++i)
        if (!isSchemeChar(address[i]))
            return false;
    return true;
}

std::string addressToOpen(std::string_view address)
{
    if (hasScheme(address))
        return std::string(address);
    std::string opened = "http://";
    opened.append(address);
    return opened;
}

} // namespace karvel
