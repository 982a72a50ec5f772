#pragma once

class QWidget;

namespace karvel::main_window {

// The tool-window frame, 3 pixels on each side, for as long as the window
// manager has not shown what it really adds.
inline constexpr int ToolFramePixels = 2 * 3;

// The client width (pixels) that gives a window the outer width asked for
// (twips), given what its frame adds on the left and right together.
int clientWidthForOuterWidth(int outerWidthTwips, int horizontalFramePixels);

// What the window manager's frame adds to the window's width.
int horizontalFramePixels(const QWidget& window);

// Sets the window's outer width, frame included. The left edge, the top and
// the height stay; no control moves.
void setOuterWidth(QWidget& window, int outerWidthTwips);

} // namespace karvel::main_window
