#include "window_width.h"

#include <algorithm>

#include <QWidget>

#include "platform/twips.h"

namespace karvel::main_window {

int clientWidthForOuterWidth(int outerWidthTwips, int horizontalFramePixels)
{
    return std::max(0, platform::twipsToPixels(outerWidthTwips) - horizontalFramePixels);
}

int horizontalFramePixels(const QWidget& window)
{
    const int added = window.frameGeometry().width() - window.geometry().width();
    return window.isVisible() && added > 0 ? added : ToolFramePixels;
}

void setOuterWidth(QWidget& window, int outerWidthTwips)
{
    const int width = clientWidthForOuterWidth(outerWidthTwips, horizontalFramePixels(window));
    window.setFixedWidth(width);
}

} // namespace karvel::main_window
