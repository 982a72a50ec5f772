// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "platform/x11/key_combination.h"

namespace karvel::platform {

enum class GrabResult {
    Grabbed,
    // Another program holds the same combination for the whole desktop.
    Taken,
    // The layout in use has no key for it, or no Alt or Super modifier.
    NoSuchKey,
};

// A key combination taken from the whole desktop: whichever window has the
// focus, its press comes here.
class GlobalKey {
public:
    virtual ~GlobalKey() = default;
    // Takes `combination` in place of the one held before. `pressed` is
    // called on the thread's event loop each time the user presses the
    // combination and lets go of its key: once that key is up, the keys
    // typed afterwards reach the window with the focus again, not this
    // grab. Anything but Grabbed leaves nothing held.
    virtual GrabResult grab(const KeyCombination& combination, std::function<void()> pressed) = 0;
    virtual void release() = 0;
};

} // namespace karvel::platform
