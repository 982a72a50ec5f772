// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Contrast of text as drawn, measured on the rendered widget, by the WCAG
// formula (relative luminance of sRGB colours).
#include <algorithm>
#include <cmath>
#include <map>

#include <QColor>
#include <QImage>
#include <QWidget>

namespace karvel::testing {

inline double luminance(QColor c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Within `area` of the picture: the background is the commonest colour, the
// text the pixel that stands out most from it.
inline double pictureContrast(const QImage& image, QRect area = {})
{
    if (area.isNull())
        area = image.rect().adjusted(2, 2, -2, -2);
    area &= image.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty())
        return 1.0;
    const QColor background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                  return a.second < b.second;
                              })->first;
    double best = 1.0;
    for (const auto& [rgb, count] : counts)
        best = std::max(best, contrast(background, QColor(rgb)));
    return best;
}

// The same within `area` of the widget as it draws itself.
inline double drawnContrast(QWidget* widget, QRect area = {})
{
    return pictureContrast(widget->grab().toImage(), area);
}

} // namespace karvel::testing
