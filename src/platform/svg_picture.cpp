// SPDX-License-Identifier: GPL-3.0-or-later
#include "svg_picture.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace karvel::platform {

// The application's device pixel ratio, never below 1. It is 1 while no application object exists.
qreal highestPixelRatio()
{
    return qApp ? std::max<qreal>(1.0, qApp->devicePixelRatio()) : 1.0;
}

QPixmap renderSvg(const QString& path, QSize size, qreal ratio)
{
    // The pixmap is sized in device pixels, rounded up. A 32×32 picture gets 40×40 at ratio 1.25
    // and 48×48 at ratio 1.5.
    QPixmap pixmap(
        QSize(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio))));
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    // With the ratio set, Qt shows the pixmap at its logical size, not at its pixel size.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon svgIcon(const QString& path, QSize size)
{
    QIcon icon;
    // One pixmap for each of ratios 1 and 2 and one for the application's own ratio, so the icon
    // has a sharp version for common screens.
    for (const qreal ratio : {1.0, 2.0, highestPixelRatio()})
        icon.addPixmap(renderSvg(path, size, ratio));
    return icon;
}

} // namespace karvel::platform
