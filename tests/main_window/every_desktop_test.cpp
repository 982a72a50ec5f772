// SPDX-License-Identifier: GPL-3.0-or-later
// Legible, reachable and French on every desktop: the window under a dark
// and a high-contrast palette, what screen readers are told, pictures on
// double-density screens, and Qt's own texts.
#include <QAccessible>
#include <QGroupBox>
#include <QMenu>
#include <QTest>

#include "main_window_fixture.h"
#include "platform/widgets/svg_picture.h"
#include "support/contrast.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Sets the same seven roles in all three groups, so disabled widgets are drawn dark as well as
// active ones.
QPalette darkPalette()
{
    QPalette dark;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
        dark.setColor(group, QPalette::WindowText, Qt::white);
        dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(group, QPalette::Text, Qt::white);
        dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::ButtonText, Qt::white);
        dark.setColor(group, QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    }
    return dark;
}

// Black backgrounds with yellow window text and white text and button text; unlike the dark
// palette, it sets no Highlight.
QPalette highContrastPalette()
{
    QPalette high;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        high.setColor(group, QPalette::Window, Qt::black);
        high.setColor(group, QPalette::WindowText, Qt::yellow);
        high.setColor(group, QPalette::Base, Qt::black);
        high.setColor(group, QPalette::Text, Qt::white);
        high.setColor(group, QPalette::Button, Qt::black);
        high.setColor(group, QPalette::ButtonText, Qt::white);
    }
    return high;
}

// A case name for the test's title and the function that builds its palette, which SetUp calls.
struct DesktopCase {
    const char* name;
    QPalette (*palette)();
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const DesktopCase& c, std::ostream* out)
{
    *out << c.name;
}

// SetUp installs the case's palette before the test opens the window. TearDown destroys the window
// first and only then restores the saved palette, so the next test starts from the palette that
// was there before.
class DesktopPalette : public MainWindowTest, public ::testing::WithParamInterface<DesktopCase> {
public:
    void SetUp() override
    {
        saved_ = QApplication::palette();
        QApplication::setPalette(GetParam().palette());
    }
    void TearDown() override
    {
        form.reset();
        QApplication::setPalette(saved_);
    }

private:
    QPalette saved_;
};

TEST_P(DesktopPalette, EveryTextKeepsItsContrastAndTheWindowItsLook)
{
    open(2);
    form->showAtStart();
    // The fields, locked then open for entry.
    for (QWidget* field :
         std::initializer_list<QWidget*>{ui().siteField, ui().addressField, ui().userNameField, ui().passwordField})
        EXPECT_GE(drawnContrast(field, QRect(4, 3, field->width() / 2, field->height() - 6)), 4.5)
            << "locked " << field->objectName().toStdString();
    // Modify opens the fields for entry, so the loop below checks the same fields in their open
    // state.
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton);
    for (QWidget* field :
         std::initializer_list<QWidget*>{ui().siteField, ui().addressField, ui().userNameField, ui().passwordField})
        EXPECT_GE(drawnContrast(field, QRect(4, 3, field->width() / 2, field->height() - 6)), 4.5)
            << "open " << field->objectName().toStdString();
    // Every button caption, enabled and disabled (Nouveau is off during Modify).
    for (QToolButton* button :
         {ui().newButton, ui().saveButton, ui().deleteButton, ui().backupButton, ui().restoreButton, ui().listButton,
          ui().modifyButton, ui().aboutButton, ui().quitButton}) {
        // The rectangle starts 36 pixels down and stays 4 pixels inside each side, so only the
        // caption's part of the button is measured.
        const double drawn = drawnContrast(button, QRect(4, 36, button->width() - 8, button->height() - 40));
        // Enabled captions must reach 4.5:1 and disabled ones 3.0:1, so Nouveau, which is off
        // during Modify, is judged by the lower bar.
        EXPECT_GE(drawn, button->isEnabled() ? 4.5 : 3.0) << button->objectName().toStdString();
    }
    EXPECT_GE(drawnContrast(ui().goButton), 4.5) << "Go";
    // The labels the platform colours, on the grey.
    for (QLabel* label : {ui().infoLabel, ui().httpLabel, ui().urlLabel, ui().closeListLabel})
        EXPECT_GE(drawnContrast(label), 4.5) << label->objectName().toStdString();
    // Measures the top-left 80 by 14 pixels of the frame, where its caption is drawn.
    EXPECT_GE(drawnContrast(ui().siteFrame, QRect(0, 0, 80, 14)), 4.5) << "the frame's caption";
    // The pale yellow texts on the grey are the window's own colours (3.8:1),
    // kept as they are.
    for (QWidget* pale : std::initializer_list<QWidget*>{ui().userNameLabel, ui().passwordLabel, ui().alwaysOnTopBox})
        EXPECT_GE(drawnContrast(pale), 3.7) << pale->objectName().toStdString();
    // The window looks as on a light desktop: its colours are its own.
    EXPECT_EQ(ui().newButton->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
    // Under either desktop palette the button text and this label stay black, which shows the
    // window sets its own colours.
    EXPECT_EQ(ui().urlLabel->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
}

// Each instance is named after its case, Dark or HighContrast, instead of an index.
INSTANTIATE_TEST_SUITE_P(EveryDesktop, DesktopPalette,
                         ::testing::Values(DesktopCase{"Dark", &darkPalette},
                                           DesktopCase{"HighContrast", &highContrastPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

// A test name, a function that picks the widget out of the window's controls, and the exact
// accessible name expected for it.
struct NamedControl {
    const char* name;
    QWidget* (*control)(const main_window::MainWindowControls&);
    const char* announced;
};

void PrintTo(const NamedControl& c, std::ostream* out)
{
    *out << c.name;
}

// The functions are called only inside each test, after open(), because the controls they reach
// exist only once the window is built.
const NamedControl namedControls[] = {
    {"Site", [](const main_window::MainWindowControls& c) -> QWidget* { return c.siteField; }, "Nom du Site"},
    {"Address", [](const main_window::MainWindowControls& c) -> QWidget* { return c.addressField; }, "URL http://"},
    {"UserName", [](const main_window::MainWindowControls& c) -> QWidget* { return c.userNameField; },
     "Nom que vous avez enregistré"},
    {"Password", [](const main_window::MainWindowControls& c) -> QWidget* { return c.passwordField; },
     "Mot de passe que vous avez indiqué"},
    {"Notes", [](const main_window::MainWindowControls& c) -> QWidget* { return c.notesField; }, "Notes"},
    {"Globe", [](const main_window::MainWindowControls& c) -> QWidget* { return c.globePicture; },
     "Globe : adresse du site"},
    {"Notepad", [](const main_window::MainWindowControls& c) -> QWidget* { return c.notesPicture; },
     "Bloc-notes : notes"},
    {"NavigationBar", [](const main_window::MainWindowControls& c) -> QWidget* { return c.navigationBar; },
     "Navigation dans les sites"},
    {"List", [](const main_window::MainWindowControls& c) -> QWidget* { return c.siteList; }, "Liste des sites"},
    {"CloseTheList", [](const main_window::MainWindowControls& c) -> QWidget* { return c.closeListButton; },
     "Fermer la liste"},
    {"Nouveau", [](const main_window::MainWindowControls& c) -> QWidget* { return c.newButton; }, "Nouveau"},
    {"Go", [](const main_window::MainWindowControls& c) -> QWidget* { return c.goButton; }, "Go"},
    {"AlwaysOnTop", [](const main_window::MainWindowControls& c) -> QWidget* { return c.alwaysOnTopBox; },
     "Toujours apparent"},
};

class ScreenReaders : public MainWindowTest, public ::testing::WithParamInterface<NamedControl> {};

TEST_P(ScreenReaders, HearEachControlByTheWordsBesideIt)
{
    open(1);
    // The interface is queried from the widget the case picks out, so the name checked is the one
    // a screen reader gets.
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(GetParam().control(ui()));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(GetParam().announced));
}

INSTANTIATE_TEST_SUITE_P(EveryDesktop, ScreenReaders, ::testing::ValuesIn(namedControls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, EveryControlThatTakesTheFocusHasANameOfItsOwnAndThePasswordIsNeverReadOut)
{
    open(1);
    form->showAtStart();
    const QString frameCaption = ui().siteFrame->title();
    // Gathers every widget in the window whose focus policy lets it take the focus.
    std::vector<QWidget*> focusable;
    for (QWidget* child : form->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus)
            focusable.push_back(child);
    ASSERT_FALSE(focusable.empty());
    for (QWidget* child : focusable) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(child);
        ASSERT_TRUE(control);
        const QString name = control->text(QAccessible::Name);
        // The interface is still required above, but a viewport is not expected to have a name of
        // its own.
        if (qobject_cast<QAbstractScrollArea*>(child->parentWidget()))
            continue; // a scroll area's own viewport
        EXPECT_FALSE(name.isEmpty()) << child->objectName().toStdString();
        // The site field is the only control allowed to share the frame's caption as its name.
        if (child != ui().siteField) {
            EXPECT_NE(name, frameCaption) << child->objectName().toStdString() << " named after the frame";
        }
    }
    // Checked both hidden and revealed: revealing the password must not make its value readable
    // through accessibility.
    for (const bool revealed : {false, true}) {
        form->passwordReveal().setRevealed(revealed);
        QAccessibleInterface* password = QAccessible::queryAccessibleInterface(ui().passwordField);
        EXPECT_TRUE(password->state().passwordEdit);
        EXPECT_TRUE(password->text(QAccessible::Value).isEmpty()) << "revealed: " << revealed;
        EXPECT_EQ(password->textInterface(), nullptr) << "no reading character by character";
    }
}

// The same picture at ratio 1 and 2: the dense pixmap has twice the pixels each way but the same
// device-independent size. The icon asked at 32 by 32 and ratio 2 gives 64 pixels across.
TEST(HiDpiTest, PicturesAreDrawnForTheScreensRatio)
{
    const QSize size(32, 32);
    const QPixmap plain = platform::renderSvg(QStringLiteral(":/karvel/nouveau.svg"), size, 1.0);
    const QPixmap dense = platform::renderSvg(QStringLiteral(":/karvel/nouveau.svg"), size, 2.0);
    EXPECT_EQ(dense.width(), 2 * plain.width());
    EXPECT_EQ(dense.height(), 2 * plain.height());
    EXPECT_EQ(dense.deviceIndependentSize(), plain.deviceIndependentSize());
    const QIcon icon = platform::svgIcon(QStringLiteral(":/karvel/nouveau.svg"), size);
    EXPECT_EQ(icon.pixmap(size, 2.0).width(), 64) << "the icon has its double-density picture";
}

// Removes the & of each accelerator and the tab-separated shortcut, so an entry like
// "&Copier\tCtrl+C" compares as "Copier".
TEST(QtFrenchTest, TheFieldsOwnMenuSpeaksFrench)
{
    QLineEdit field(QStringLiteral("texte"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    for (const char* expected : {"Copier", "Coller", "Tout sélectionner"})
        EXPECT_TRUE(entries.contains(QString::fromUtf8(expected))) << entries.join(QStringLiteral(" | ")).toStdString();
}

} // namespace
