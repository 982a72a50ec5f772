// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QMargins>

class QWidget;

namespace karvel::platform {

// What the window manager's frame will add on each side of a window that is
// not shown yet, asked of the window manager itself (_NET_REQUEST_FRAME_EXTENTS),
// so that the window can be sized and placed by its outer frame before it
// appears. None where the windowing system or the window manager cannot say.
std::optional<QMargins> requestFrameExtents(QWidget& window);

} // namespace karvel::platform
