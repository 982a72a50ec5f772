// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_connection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QGuiApplication>

namespace karvel::platform::x11 {

// Null when there is no application object or when it does not run on X11.
xcb_connection_t* connection()
{
    auto* native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

// Interns the atom, creating it if the server lacks it. This waits for the server's reply. Gives
// XCB_ATOM_NONE when there is no reply.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The root window of the first screen in the connection's setup.
xcb_window_t rootWindow(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The window manager listens on the root window with these substructure masks, so the message goes
// there rather than to `window`.
void sendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                         const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // sizeof data is 20 bytes, exactly the five 32-bit words of data32.
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // Flushed, so the message is sent now rather than with later requests.
    xcb_flush(connection);
}

} // namespace karvel::platform::x11
