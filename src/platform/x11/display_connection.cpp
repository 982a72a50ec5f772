// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_connection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace karvel::platform {

namespace {

// Replies and errors from xcb are malloc'd; this frees them with std::free on every path, throws
// included.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

// The message holds only the request's name and the numeric error code.
X11RequestRefused::X11RequestRefused(const std::string& request, std::uint8_t errorCode)
    : X11Error("the X server refused " + request + " (error " + std::to_string(errorCode) + ")")
    , errorCode_(errorCode)
{
}

DisplayConnection::DisplayConnection()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        throw X11Unreachable("no X display is named (DISPLAY is not set)");
    int screen = 0;
    // xcb_connect sets screen to the screen number DISPLAY gives, for example 1 for ":0.1".
    connection_ = xcb_connect(display, &screen);
    // Even a failed xcb_connect returns a connection object in an error state, which must still be
    // disconnected.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        throw X11Unreachable(std::string("no X server answers on ") + display);
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps along the roots to that screen, stopping early if the server lists fewer.
    for (int i = 0; i < screen && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
}

DisplayConnection::~DisplayConnection()
{
    xcb_disconnect(connection_);
}

int DisplayConnection::descriptor() const
{
    return xcb_get_file_descriptor(connection_);
}

// Called after a missing reply to tell a dead connection apart from a request the server refused.
void DisplayConnection::throwIfLost() const
{
    if (xcb_connection_has_error(connection_))
        throw X11Error("the connection to the X server was lost");
}

xcb_atom_t DisplayConnection::atom(const char* name)
{
    // only_if_exists is 0, so the server creates the atom when it is new. The call blocks for one
    // round trip.
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
    if (!reply) {
        throwIfLost();
        throw X11Error(std::string("the X server gave no atom for ") + name);
    }
    return reply->atom;
}

std::uint8_t DisplayConnection::errorOf(xcb_void_cookie_t cookie)
{
    // xcb_request_check blocks until the server has handled the request. A lost connection throws
    // before the code is read, so 0 means the request was carried out.
    const Owned<xcb_generic_error_t> error(xcb_request_check(connection_, cookie), &std::free);
    throwIfLost();
    return error ? error->error_code : 0;
}

void DisplayConnection::check(xcb_void_cookie_t cookie, const char* request)
{
    if (const std::uint8_t code = errorOf(cookie))
        throw X11RequestRefused(request, code);
}

// Counted in 32-bit units: 256 × 1024 words are 1 MiB. A longer value arrives cut to that length
// without an error.
std::optional<WindowProperty> DisplayConnection::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    // Titles and lists are short; a megabyte bounds what a hostile client
    // can make this process read.
    constexpr std::uint32_t longestInWords = 256 * 1024;
    // delete is 0, so reading leaves the property on the window.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection_, 0, window, name, type, 0, longestInWords);
    xcb_generic_error_t* error = nullptr;
    const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, &error), &std::free);
    // A protocol error, such as a window that no longer exists, is dropped and ends as
    // std::nullopt, the same as a missing property.
    std::free(error);
    throwIfLost();
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes. format (8, 16 or 32) tells how they group into items.
    const int length = xcb_get_property_value_length(reply.get());
    return WindowProperty{reply->type, reply->format, std::vector<std::uint8_t>(value, value + length)};
}

} // namespace karvel::platform
