// SPDX-License-Identifier: GPL-3.0-or-later
#include "application_start.h"

#include <QApplication>
#include <QStyleFactory>

namespace karvel::platform {

namespace {

constexpr const char* ThemeVariable = "QT_QPA_PLATFORMTHEME";
constexpr const char* PlatformVariable = "QT_QPA_PLATFORM";

// Puts a variable back as it was saved: its old value when it was set, otherwise removed. A
// variable that was set to an empty value stays set.
void restore(const char* name, bool set, const QByteArray& value)
{
    if (set)
        qputenv(name, value);
    else
        qunsetenv(name);
}

} // namespace

// For example, WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 and no QT_QPA_PLATFORM gives "xcb". An
// empty DISPLAY (no XWayland) or a platform the user named gives an empty array, and the caller
// then leaves the variable alone.
QByteArray platformUnderWayland(const QByteArray& waylandDisplay, const QByteArray& x11Display,
                                const QByteArray& platformAsked)
{
    if (!platformAsked.isEmpty() || waylandDisplay.isEmpty() || x11Display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

// Both variables are saved before the body changes them, because apply() writes these saved copies
// back.
ApplicationStart::ApplicationStart()
    : theme_{ThemeVariable, qEnvironmentVariableIsSet(ThemeVariable), qgetenv(ThemeVariable)}
    , platform_{PlatformVariable, qEnvironmentVariableIsSet(PlatformVariable), qgetenv(PlatformVariable)}
{
    // Qt offers the desktop's theme first (GTK's on GNOME, Xfce, Cinnamon,
    // MATE), and whatever the variable names before that.
    QGuiApplication::setDesktopSettingsAware(false);
    // This is set even when the user named a theme, so the look stays the same on every desktop.
    qputenv(ThemeVariable, "generic");
    const QByteArray platform
        = platformUnderWayland(qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv(PlatformVariable));
    if (!platform.isEmpty())
        qputenv(PlatformVariable, platform);
}

void ApplicationStart::apply()
{
    // These are restored only once the application object exists and has read the variables, so Qt
    // keeps the choices made above. Programs started later get the user's own environment.
    restore(theme_.name, theme_.set, theme_.value);
    restore(platform_.name, platform_.set, platform_.value);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

} // namespace karvel::platform
