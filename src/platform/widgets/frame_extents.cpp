// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_extents.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QWidget>

#include "x11_connection.h"

namespace karvel::platform {

namespace {

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// Reads up to 4096 32-bit units of a window property of the given type, without deleting it. The
// reply must be released with free. It is null when the request fails, because the error is
// dropped.
PropertyReply property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, 4096);
    return {xcb_get_property_reply(connection, cookie, nullptr), &std::free};
}

// Whether the window manager lists the atom in _NET_SUPPORTED on the root window. A missing list,
// or one not made of 32-bit items, counts as not supported.
bool windowManagerSupports(xcb_connection_t* connection, xcb_atom_t wanted)
{
    const PropertyReply supported
        = property(connection, x11::rootWindow(connection), x11::atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!supported || supported->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    // The value length is in bytes, four for each atom.
    const int count = xcb_get_property_value_length(supported.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

} // namespace

// Works only on X11 and only before the window is shown. It asks the window manager what frame it
// will put around the window. There is no answer without an X connection, for a visible window, or
// when the manager does not support the request.
std::optional<QMargins> requestFrameExtents(QWidget& window)
{
    xcb_connection_t* connection = x11::connection();
    if (!connection || window.isVisible())
        return std::nullopt;
    const xcb_atom_t request = x11::atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = x11::atom(connection, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !windowManagerSupports(connection, request))
        return std::nullopt;
    // winId creates the native window if there is none yet, and the request needs that window.
    const auto id = static_cast<xcb_window_t>(window.winId());
    // The request carries no data: all five data words are zero.
    x11::sendToWindowManager(connection, id, request, {0, 0, 0, 0, 0});
    // The answer is a property the window manager sets on the window; it
    // comes at once from a running window manager, or not at all.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Checks up to 50 times, 4 ms apart, so it gives up after about 200 ms.
        const PropertyReply reply = property(connection, id, extents, XCB_ATOM_CARDINAL);
        // Four 32-bit values need at least 16 bytes.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 16) {
            // For example, a property of 1, 1, 24, 1 gives QMargins(1, 24, 1, 1): left 1, top 24,
            // right 1, bottom 1.
            const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
            // left, right, top, bottom
            return QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]), static_cast<int>(value[1]),
                            static_cast<int>(value[3]));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    // There is no answer within the time allowed.
    return std::nullopt;
}

} // namespace karvel::platform
