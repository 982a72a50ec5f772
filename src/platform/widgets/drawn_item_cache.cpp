// SPDX-License-Identifier: GPL-3.0-or-later
#include "drawn_item_cache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace karvel::platform {

void forgetLastDrawnItem()
{
    QStyle* style = QApplication::style();
    // Without a style there is nothing to draw through, so the function returns at once.
    if (!style)
        return;
    // A 1×1 cell with only the display feature and no text. Drawing it replaces what the style
    // kept from the last real cell.
    QStyleOptionViewItem empty;
    empty.rect = QRect(0, 0, 1, 1);
    empty.features = QStyleOptionViewItem::HasDisplay;
    // A one-pixel image off screen gives the painter a surface, without touching any window.
    QImage canvas(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    style->drawControl(QStyle::CE_ItemViewItem, &empty, &painter, nullptr);
}

} // namespace karvel::platform
