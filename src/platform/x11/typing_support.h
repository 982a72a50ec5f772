// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace karvel::platform {

// Whether keys can be typed into other programs in this session.
enum class TypingSupport {
    Possible,
    // A Wayland session with no X server beside it: its compositor lets no
    // program type into another's windows.
    WaylandWithoutX,
    // No X server answers (none named, or none running).
    NoXServer,
    // The X server lacks XTest or XKB.
    NoExtension,
};

// Asks the X server DISPLAY names, on a connection opened and closed at once.
TypingSupport typingSupport();

} // namespace karvel::platform
