// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_width.h"

#include <algorithm>

#include <QWidget>

#include "platform/widgets/twips.h"

namespace karvel::main_window {

int clientWidthForOuterWidth(int outerWidthTwips, int horizontalFramePixels)
{
    // Clamped at 0: a frame wider than the converted width gives 0, never a negative width.
    return std::max(0, platform::twipsToPixels(outerWidthTwips) - horizontalFramePixels);
}

int horizontalFramePixels(const QWidget& window, int fallback)
{
    const int added = window.frameGeometry().width() - window.geometry().width();
    // A hidden window or a zero difference gives no frame size, so the fallback is used.
    return window.isVisible() && added > 0 ? added : fallback;
}

} // namespace karvel::main_window
