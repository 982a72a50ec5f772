// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace karvel::platform {

// The highest device pixel ratio of the screens: a picture drawn for it is
// sharp on every screen the window may move to (a lower one scales down).
qreal highestPixelRatio();

// Draws an SVG picture (a Qt resource path) at the given size in device-
// independent pixels, with `ratio` device pixels to each. A picture that
// cannot be read gives an empty, transparent pixmap of that size.
QPixmap renderSvg(const QString& path, QSize size, qreal ratio = highestPixelRatio());

// An icon of the picture at that size, drawn for plain and double-density
// screens and for the highest ratio of the screens there are.
QIcon svgIcon(const QString& path, QSize size);

} // namespace karvel::platform
