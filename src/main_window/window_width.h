// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace karvel::main_window {

// The tool-window frame, 3 pixels on each side, for as long as the window
// manager has not shown what it really adds.
inline constexpr int ToolFramePixels = 2 * 3;

// The client width (pixels) that gives a window the outer width asked for
// (twips), given what its frame adds on the left and right together.
int clientWidthForOuterWidth(int outerWidthTwips, int horizontalFramePixels);

// What the window manager's frame adds to the window's width, once it shows;
// `fallback` until then.
int horizontalFramePixels(const QWidget& window, int fallback = ToolFramePixels);

} // namespace karvel::main_window
