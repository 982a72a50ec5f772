// SPDX-License-Identifier: GPL-3.0-or-later
#include "typed_text.h"

#include <xkbcommon/xkbcommon.h>

#include "platform/text.h"

namespace karvel::platform {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

} // namespace

char32_t nextCharacter(std::string_view utf8, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    int following = 0;
    char32_t value = lead;
    if (lead >= 0xf0) {
        following = 3;
        value = lead & 0x07U;
    } else if (lead >= 0xe0) {
        following = 2;
        value = lead & 0x0fU;
    } else if (lead >= 0xc0) {
        following = 1;
        value = lead & 0x1fU;
    }
    for (; following > 0; --following)
        value = (value << 6) | (static_cast<unsigned char>(utf8[at++]) & 0x3fU);
    return value;
}

std::optional<UntypableReason> whyUntypable(std::string_view utf8)
{
    if (!isUtf8(utf8))
        return UntypableReason::NotUtf8;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = nextCharacter(utf8, at);
        if (isControl(c))
            return UntypableReason::ControlCharacter;
        if (xkb_utf32_to_keysym(c) == XKB_KEY_NoSymbol)
            return UntypableReason::NoKeySymbol;
    }
    return std::nullopt;
}

} // namespace karvel::platform
