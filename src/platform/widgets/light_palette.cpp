// SPDX-License-Identifier: GPL-3.0-or-later
#include "light_palette.h"

#include <memory>

#include <QStyle>
#include <QStyleFactory>

namespace karvel::platform {

QPalette lightPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette standard = fusion ? fusion->standardPalette() : QPalette(Qt::lightGray);
    // Every colour set one by one: a colour left unset would be resolved
    // from the desktop's palette.
    QPalette palette;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setBrush(g, r, standard.brush(g, r));
        }
    return palette;
}

} // namespace karvel::platform
