// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace karvel::platform {

// What the X server did not do, or could not be asked.
class X11Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No X server answers on DISPLAY (none named, none running, or a Wayland
// session without one).
class X11Unreachable : public X11Error {
public:
    using X11Error::X11Error;
};

// The server runs without an extension that is needed (XTest, XKB).
class X11ExtensionMissing : public X11Error {
public:
    using X11Error::X11Error;
};

// The server answered a request with an error.
class X11RequestRefused : public X11Error {
public:
    X11RequestRefused(const std::string& request, std::uint8_t errorCode);
    std::uint8_t errorCode() const noexcept { return errorCode_; }

private:
    std::uint8_t errorCode_;
};

// A window property as the server holds it.
struct WindowProperty {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::vector<std::uint8_t> bytes;
};

// A connection of its own to the X server DISPLAY names, apart from Qt's, so
// that what is asked of the server here never mixes with the windows'
// events and can be used off the window's thread. Errors come back with the
// request that caused them (the checked requests of xcb): no process-wide
// error handler is needed, which another library's could replace. One
// thread at a time.
class DisplayConnection {
public:
    // Throws X11Unreachable.
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    xcb_connection_t* get() const noexcept { return connection_; }
    xcb_window_t root() const noexcept { return root_; }
    int descriptor() const;

    // Throws X11Error when the connection is lost.
    xcb_atom_t atom(const char* name);
    // Waits for the server's answer to a checked request; throws
    // X11RequestRefused naming `request` when it was refused.
    void check(xcb_void_cookie_t cookie, const char* request);
    // The error code of a checked request, 0 when it was done.
    std::uint8_t errorOf(xcb_void_cookie_t cookie);
    // None when the window has no such property (or no longer exists).
    std::optional<WindowProperty> property(xcb_window_t window, xcb_atom_t name,
                                           xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);
    // Throws X11Error when the connection is lost.
    void throwIfLost() const;

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

} // namespace karvel::platform
