// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// xcb's XKB requests, whose header names two members `explicit`, a keyword
// of C++: the name is changed for the time of the header alone. Nothing
// here uses those members.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_components
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
