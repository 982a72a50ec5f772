// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

namespace karvel::platform {

// The light scheme the windows were drawn for (Fusion's own), every colour
// of it set, so that a window given it looks the same whatever palette the
// desktop hands the program: dark, high contrast or light.
QPalette lightPalette();

} // namespace karvel::platform
