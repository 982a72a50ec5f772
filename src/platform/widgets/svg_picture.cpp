// SPDX-License-Identifier: GPL-3.0-or-later
#include "svg_picture.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace karvel::platform {

qreal highestPixelRatio()
{
    return qApp ? std::max<qreal>(1.0, qApp->devicePixelRatio()) : 1.0;
}

QPixmap renderSvg(const QString& path, QSize size, qreal ratio)
{
    QPixmap pixmap(
        QSize(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio))));
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// A disabled button's picture, drawn greyed: in grey, and faded into the
// face, whatever its colours (a picture already grey, such as a floppy
// disk, would otherwise look the same enabled or not).
QPixmap greyed(const QPixmap& picture)
{
    constexpr int Kept = 35; // percent of its opacity
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * Kept / 100);
        }
    }
    QPixmap faded = QPixmap::fromImage(image);
    faded.setDevicePixelRatio(picture.devicePixelRatio());
    return faded;
}

QIcon svgIcon(const QString& path, QSize size)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0, highestPixelRatio()}) {
        const QPixmap picture = renderSvg(path, size, ratio);
        icon.addPixmap(picture, QIcon::Normal);
        icon.addPixmap(greyed(picture), QIcon::Disabled);
    }
    return icon;
}

} // namespace karvel::platform
