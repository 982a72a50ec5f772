// SPDX-License-Identifier: GPL-3.0-or-later
#include "svg_picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace karvel::platform {

QPixmap renderSvg(const QString& path, QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

} // namespace karvel::platform
