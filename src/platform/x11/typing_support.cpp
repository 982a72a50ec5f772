// SPDX-License-Identifier: GPL-3.0-or-later
#include "typing_support.h"

#include <cstdlib>

#include <xcb/xtest.h>

#include "platform/x11/display_connection.h"
#include "platform/x11/xcb_xkb.h"

namespace karvel::platform {

namespace {

bool named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

bool present(xcb_connection_t* connection, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(connection, extension);
    return reply && reply->present;
}

} // namespace

TypingSupport typingSupport()
{
    const bool wayland = named("WAYLAND_DISPLAY");
    try {
        const DisplayConnection display;
        if (!present(display.get(), &xcb_test_id) || !present(display.get(), &xcb_xkb_id))
            return TypingSupport::NoExtension;
        return TypingSupport::Possible;
    } catch (const X11Unreachable&) {
        return wayland ? TypingSupport::WaylandWithoutX : TypingSupport::NoXServer;
    }
}

} // namespace karvel::platform
