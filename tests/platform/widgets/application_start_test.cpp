// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/widgets/application_start.h"

using namespace karvel::platform;

namespace {

TEST(ApplicationStartTest, UnderWaylandTheWindowGoesThroughXWaylandWhereThereIsOne)
{
    const struct {
        const char* wayland;
        const char* x11;
        const char* asked;
        const char* chosen;
    } cases[] = {
        {"wayland-0", ":0", "", "xcb"}, // XWayland serves a display
        {"wayland-0", "", "", ""}, // no XWayland: Qt's own choice, and "Toujours apparent" says it cannot
        {"", ":0", "", ""}, // an X session
        {"wayland-0", ":0", "wayland", ""}, // the user asked for one
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platformUnderWayland(c.wayland, c.x11, c.asked), QByteArray(c.chosen))
            << c.wayland << " / " << c.x11 << " / " << c.asked;
}

} // namespace
