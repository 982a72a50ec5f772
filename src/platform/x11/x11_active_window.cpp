// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_active_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <poll.h>

#include "platform/text.h"
#include "platform/x11/display_connection.h"

namespace karvel::platform {

namespace {

std::uint32_t firstWord(const WindowProperty& property)
{
    std::uint32_t value = 0;
    std::memcpy(&value, property.bytes.data(), sizeof value);
    return value;
}

bool holdsWord(const std::optional<WindowProperty>& property, xcb_atom_t type)
{
    return property && property->type == type && property->format == 32 && property->bytes.size() >= 4;
}

std::string latin1ToUtf8(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xc0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return text;
}

std::string asText(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

X11ActiveWindow::X11ActiveWindow()
    : display_(std::make_unique<DisplayConnection>())
{
    // The window manager's news of a new active window comes as a change of
    // the root window's property.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    display_->check(xcb_change_window_attributes_checked(display_->get(), display_->root(), XCB_CW_EVENT_MASK, &events),
                    "the root window's property changes");
}

X11ActiveWindow::~X11ActiveWindow() = default;

std::optional<std::uint32_t> X11ActiveWindow::activeId()
{
    const std::optional<WindowProperty> active
        = display_->property(display_->root(), display_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!holdsWord(active, XCB_ATOM_WINDOW) || firstWord(*active) == XCB_NONE)
        return std::nullopt;
    return firstWord(*active);
}

std::optional<WindowFacts> X11ActiveWindow::current()
{
    const std::optional<std::uint32_t> id = activeId();
    if (!id)
        return std::nullopt;
    WindowFacts facts;
    facts.id = *id;
    const xcb_atom_t utf8 = display_->atom("UTF8_STRING");
    const std::optional<WindowProperty> netName = display_->property(*id, display_->atom("_NET_WM_NAME"), utf8);
    if (netName && netName->type == utf8 && netName->format == 8 && isUtf8(asText(netName->bytes))) {
        facts.title = asText(netName->bytes);
    } else if (const std::optional<WindowProperty> name = display_->property(*id, XCB_ATOM_WM_NAME);
               name && name->format == 8) {
        // ICCCM's STRING is Latin-1; compound text without escape
        // sequences is too. Compound text that switches to other sets has
        // no decoder here: such a title stays empty.
        const bool plainCompound = name->type == display_->atom("COMPOUND_TEXT")
                                   && std::find(name->bytes.begin(), name->bytes.end(), 0x1b) == name->bytes.end();
        if (name->type == XCB_ATOM_STRING || plainCompound)
            facts.title = latin1ToUtf8(name->bytes);
        else if (name->type == utf8 && isUtf8(asText(name->bytes)))
            facts.title = asText(name->bytes);
    }
    if (const std::optional<WindowProperty> pid
        = display_->property(*id, display_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        holdsWord(pid, XCB_ATOM_CARDINAL))
        facts.pid = firstWord(*pid);
    if (const std::optional<WindowProperty> machine = display_->property(*id, XCB_ATOM_WM_CLIENT_MACHINE);
        machine && machine->format == 8)
        facts.machine = latin1ToUtf8(machine->bytes);
    return facts;
}

bool X11ActiveWindow::exists(std::uint32_t window)
{
    const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(display_->get(), window);
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_get_window_attributes_reply(display_->get(), cookie, &error));
    const bool found = !error;
    std::free(error);
    display_->throwIfLost();
    return found;
}

Activation X11ActiveWindow::activate(std::uint32_t window, std::chrono::milliseconds within)
{
    const std::optional<WindowProperty> supported
        = display_->property(display_->root(), display_->atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const xcb_atom_t request = display_->atom("_NET_ACTIVE_WINDOW");
    bool supports = false;
    if (supported && supported->format == 32)
        for (std::size_t at = 0; at + 4 <= supported->bytes.size() && !supports; at += 4) {
            xcb_atom_t atom = 0;
            std::memcpy(&atom, supported->bytes.data() + at, sizeof atom);
            supports = atom == request;
        }
    if (!supports)
        return Activation::NotSupported;
    if (!exists(window))
        return Activation::NoSuchWindow;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // Source 2: a pager, which the user directed; a window manager that
    // keeps new windows from stealing the focus honours it.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = activeId().value_or(XCB_NONE);
    display_->check(xcb_send_event_checked(display_->get(), 0, display_->root(),
                                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                           reinterpret_cast<const char*>(&message)),
                    "the request to activate a window");

    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (activeId() == window)
            return Activation::Active;
        // Events the last answer brought along are already read: they
        // would not wake the wait below.
        bool news = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(display_->get())) {
            news = true;
            std::free(event);
        }
        display_->throwIfLost();
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return exists(window) ? Activation::TimedOut : Activation::NoSuchWindow;
        if (news)
            continue;
        pollfd connection{display_->descriptor(), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left));
    }
}

} // namespace karvel::platform
