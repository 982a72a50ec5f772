// SPDX-License-Identifier: GPL-3.0-or-later
// The window under a real desktop theme: Qt's GTK platform theme with the
// GTK theme that ctest names (Adwaita:dark, HighContrastInverse), on an X
// server with a window manager, the program started as it starts itself.
// Contrast is read off the screen, as the user sees it.
#include <optional>

#include <QLibraryInfo>
#include <QScreen>
#include <QTest>

#include "main_window_fixture.h"
#include "platform/widgets/application_start.h"
#include "platform/widgets/qt_french.h"
#include "support/contrast.h"
#include "support/x11_session.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

X11Session* session = nullptr;

class RealThemeX11Test : public MainWindowTest {
protected:
    void SetUp() override
    {
        KARVEL_NEEDS_X11_SESSION(session);
        const QString plugin
            = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so");
        if (!QFile::exists(plugin))
            FAIL() << "Qt's GTK theme is not installed (scripts/install-deps.sh brings qt6-gtk-platformtheme)";
    }
    // The window as the X server shows it.
    QImage onScreen() const { return form->screen()->grabWindow(form->winId()).toImage(); }
    QRect placeOf(QWidget* control) const { return QRect(control->mapTo(form.get(), QPoint(0, 0)), control->size()); }
};

TEST_F(RealThemeX11Test, TypedTextAndCaptionsKeepTheirContrastOnScreen)
{
    open(2);
    form->showAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton); // Modify: the fields open
    ui().siteField->setFocus();
    ui().siteField->end(false);
    QTest::keyClicks(ui().siteField, "-typed");
    QTest::qWait(200);
    const QImage screen = onScreen();
    const auto inside
        = [this](QWidget* control, QRect within) { return within.translated(placeOf(control).topLeft()); };
    for (QWidget* field : std::initializer_list<QWidget*>{ui().siteField, ui().addressField, ui().userNameField})
        EXPECT_GE(pictureContrast(screen, inside(field, QRect(4, 3, field->width() / 2, field->height() - 6))), 4.5)
            << "typed in " << field->objectName().toStdString() << " on " << qgetenv("GTK_THEME").toStdString();
    for (QToolButton* button : {ui().deleteButton, ui().listButton, ui().aboutButton, ui().quitButton}) {
        ASSERT_TRUE(button->isEnabled());
        const QRect caption(4, 36, button->width() - 8, button->height() - 40);
        EXPECT_GE(pictureContrast(screen, inside(button, caption)), 4.5)
            << button->objectName().toStdString() << "'s caption on " << qgetenv("GTK_THEME").toStdString();
    }
    // The window's own colours, whatever the theme.
    EXPECT_EQ(QColor(screen.pixel(placeOf(ui().siteField).center() + QPoint(ui().siteField->width() / 2 - 6, 0))),
              QColor(255, 255, 192))
        << "the field open for entry in its own yellow";
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<platform::ApplicationStart> start;
    return runUnderX11(
        argc, argv, session,
        [&start] {
            // The desktop asks for its GTK theme; the program starts as it does.
            setenv("QT_QPA_PLATFORMTHEME", "gtk3", 1);
            setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
            if (!getenv("GTK_THEME"))
                setenv("GTK_THEME", "Adwaita:dark", 1);
            start.emplace();
        },
        [&start] {
            start->apply();
            platform::installQtFrench();
        });
}
