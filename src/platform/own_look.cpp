// SPDX-License-Identifier: GPL-3.0-or-later
#include "own_look.h"

#include <QApplication>
#include <QStyleFactory>

namespace karvel::platform {

namespace {
constexpr const char* ThemeVariable = "QT_QPA_PLATFORMTHEME";
}

OwnLook::OwnLook()
    : hadTheme_(qEnvironmentVariableIsSet(ThemeVariable))
    , theme_(qgetenv(ThemeVariable))
{
    // Qt offers the desktop's theme first (GTK's on GNOME, Xfce, Cinnamon,
    // MATE), and whatever the variable names before that.
    QGuiApplication::setDesktopSettingsAware(false);
    qputenv(ThemeVariable, "generic");
}

void OwnLook::apply()
{
    if (hadTheme_)
        qputenv(ThemeVariable, theme_);
    else
        qunsetenv(ThemeVariable);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

} // namespace karvel::platform
