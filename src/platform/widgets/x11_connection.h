// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <xcb/xcb.h>

// The X11 connection of the running Qt application, for the few window
// manager hints Qt has no API for. Private to the platform layer.
namespace karvel::platform::x11 {

// Null where the application does not run on X11.
xcb_connection_t* connection();

xcb_atom_t atom(xcb_connection_t* connection, const char* name);

xcb_window_t rootWindow(xcb_connection_t* connection);

// Sends a client message about `window` to the window manager, as the EWMH
// asks for a mapped window's state and for frame extents.
void sendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                         const std::uint32_t (&data)[5]);

} // namespace karvel::platform::x11
