// SPDX-License-Identifier: GPL-3.0-or-later
#include "taskbar.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QWidget>

#include "x11_connection.h"

namespace karvel::platform {

void keepOutOfTaskbar(QWidget& window)
{
    xcb_connection_t* connection = x11::connection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = x11::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted[]
        = {x11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"), x11::atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || wanted[0] == XCB_ATOM_NONE || wanted[1] == XCB_ATOM_NONE)
        return;

    if (window.isVisible()) {
        // A mapped window asks the window manager, as the EWMH says.
        x11::sendToWindowManager(connection, id, state, {1 /* add */, wanted[0], wanted[1], 1, 0});
        return;
    }
    // Before the window is mapped the property is the client's to set; Qt
    // keeps what it finds there when it adds its own states at show.
    std::vector<xcb_atom_t> atoms;
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    for (xcb_atom_t atom : wanted)
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
}

} // namespace karvel::platform
