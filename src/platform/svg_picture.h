// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace karvel::platform {

// Draws an SVG picture (a Qt resource path) at the given size. A picture that
// cannot be read gives an empty, transparent pixmap of that size.
QPixmap renderSvg(const QString& path, QSize size);

} // namespace karvel::platform
