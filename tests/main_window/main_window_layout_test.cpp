// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <map>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "main_window/main_window_layout.h"
#include "main_window/navigation_bar.h"
#include "main_window/window_width.h"
#include "main_window_fixture.h"
#include "support/contrast.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// The main window's controls as they must stand at start, written out here
// on their own so that a slip in the window's table shows. Pixels are the
// twips divided by 15. Colours as RGB; -1 for the platform's colour (or a
// transparent label).
struct Expected {
    // The control's object name, which the lookup uses.
    const char* name;
    // An empty string skips the class check, as for DBGrid1.
    const char* className;
    // The parent's object name.
    const char* parent;
    // Geometry in pixels within the parent.
    int x, y, w, h;
    // Checked only when not empty.
    const char* text;
    // An RGB value, or Platform, meaning that no filled background is checked; labels marked
    // Platform must not fill their background.
    int back;
    int fore;
    bool bold;
    bool underline;
    bool enabled;
    // The position in the tab order, where 0 comes first. A negative value means the control must
    // take no focus.
    int tab;
};

// Platform is -1, which can never be an RGB value, so it cannot clash with a real colour.
constexpr int Silver = 0xC0C0C0, Grey = 0x808080, Lilac = 0xC0C0FF, PaleYellow = 0xFFFFC0, Platform = -1;

// Command2 (Enregistrer) and the text fields start disabled because the window opens browsing.
// Command10 has tab 0, so it comes first in the tab order.
const Expected controls[] = {
    {"Command1", "QToolButton", "Form1", 0, 0, 60, 49, "Nouveau", Silver, Platform, false, false, true, 7},
    {"Command2", "QToolButton", "Form1", 60, 0, 60, 49, "Enregistrer", Silver, Platform, false, false, false, 6},
    {"Command3", "QToolButton", "Form1", 120, 0, 60, 49, "Supprimer", Silver, Platform, false, false, true, 5},
    {"Command6", "QToolButton", "Form1", 180, 0, 68, 49, "Sauvegarde", Silver, Platform, false, false, true, 2},
    {"Command7", "QToolButton", "Form1", 248, 0, 68, 49, "Restitution", Silver, Platform, false, false, true, 3},
    {"Frame5", "QGroupBox", "Form1", 0, 53, 313, 225, "Nom du Site", Grey, Platform, true, true, true, -1},
    {"Text5", "QLineEdit", "Frame5", 88, 0, 177, 19, "", Lilac, Platform, false, false, false, 12},
    {"Image1", "QLabel", "Frame5", 272, 0, 32, 32, "", Platform, Platform, false, false, true, -1},
    {"Label5", "QLabel", "Frame5", 8, 24, 49, 17, "URL", Platform, Platform, true, false, true, -1},
    {"Label4", "QLabel", "Frame5", 8, 40, 41, 17, "http://", Platform, Platform, true, false, true, -1},
    {"Text2", "QLineEdit", "Frame5", 48, 32, 217, 25, "", Lilac, Platform, false, false, false, 16},
    {"Command5", "QPushButton", "Frame5", 272, 32, 33, 25, "Go", Platform, Platform, false, false, true, 17},
    {"Label1", "QLabel", "Frame5", 8, 64, 137, 17, "Informations à retenir  :", Grey, Platform, true, true, true, -1},
    {"Text3", "QLineEdit", "Frame5", 160, 80, 137, 25, "", Lilac, Platform, false, false, false, 14},
    {"Label2", "QLabel", "Frame5", 8, 88, 153, 25, "Nom que vous avez enregistré", Platform, PaleYellow, false, false,
     true, -1},
    {"Text4", "QLineEdit", "Frame5", 160, 112, 137, 27, "", Lilac, Platform, false, false, false, 15},
    {"Label3", "QLabel", "Frame5", 8, 120, 153, 41, "Mot de passe que vous avez indiqué", Platform, PaleYellow, false,
     false, true, -1},
    {"Image3", "QLabel", "Frame5", 8, 152, 32, 32, "", Platform, Platform, false, false, true, -1},
    {"Text1", "QPlainTextEdit", "Frame5", 48, 152, 249, 41, "", Lilac, Platform, false, false, false, 13},
    {"Data1", "karvel::main_window::NavigationBar", "Frame5", 176, 196, 121, 25, "sites", Platform, Platform, true,
     false, true, -1},
    {"Check1", "QCheckBox", "Frame5", 8, 200, 137, 17, "Toujours apparent", Grey, PaleYellow, false, false, true, 23},
    {"Command9", "QToolButton", "Form1", 0, 280, 73, 49, "Liste", Silver, Platform, false, false, true, 10},
    {"Command11", "QToolButton", "Form1", 72, 280, 81, 49, "Modifier", Silver, Platform, false, false, true, 9},
    {"Command8", "QToolButton", "Form1", 152, 280, 81, 49, "Avant Propos", Silver, Platform, false, false, true, 4},
    {"Command4", "QToolButton", "Form1", 232, 280, 84, 49, "Quitter", Silver, Platform, false, false, true, 1},
    {"Image2", "QLabel", "Form1", 320, 0, 235, 60, "", Platform, Platform, false, false, true, -1},
    {"DBGrid1", "", "Form1", 320, 56, 235, 225, "", Platform, Platform, false, false, true, 8},
    {"Label6", "QLabel", "Form1", 440, 304, 73, 17, "Fermer la liste", Platform, Platform, false, false, true, -1},
    {"Command10", "QToolButton", "Form1", 520, 288, 33, 33, "", Grey, Platform, false, false, true, 0},
};

// Picks the accessor that each kind of widget shows its text through. The navigation bar's text is
// its caption label. Any other widget gives an empty string.
QString textOf(QWidget* widget)
{
    if (auto* w = qobject_cast<QAbstractButton*>(widget))
        return w->text();
    if (auto* w = qobject_cast<QLabel*>(widget))
        return w->text();
    if (auto* w = qobject_cast<QGroupBox*>(widget))
        return w->title();
    if (auto* w = qobject_cast<QLineEdit*>(widget))
        return w->text();
    if (auto* w = qobject_cast<QPlainTextEdit*>(widget))
        return w->toPlainText();
    if (auto* w = qobject_cast<main_window::NavigationBar*>(widget))
        return w->captionLabel()->text();
    return {};
}

// Input fields fill with the Base role and other widgets with Window, so each colour is read from
// the role that is really painted.
QColor backOf(QWidget* widget)
{
    const bool input = qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
    return widget->palette().color(input ? QPalette::Base : QPalette::Window);
}

// Checks every row of the table against the widget found by name, anywhere below the window.
TEST_F(MainWindowTest, EveryControlStandsAsDrawn)
{
    open(0);
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.name);
        QWidget* widget = byName(e.name);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->objectName(), e.name);
        if (*e.className) {
            EXPECT_STREQ(widget->metaObject()->className(), e.className);
        }
        EXPECT_EQ(widget->parentWidget()->objectName(), e.parent);
        EXPECT_EQ(widget->geometry(), QRect(e.x, e.y, e.w, e.h));
        if (*e.text) {
            EXPECT_EQ(textOf(widget), QString::fromUtf8(e.text));
        }
        if (e.back == Platform) {
            if (qobject_cast<QLabel*>(widget)) {
                EXPECT_FALSE(widget->autoFillBackground()) << "a transparent label";
            }
        } else {
            EXPECT_TRUE(widget->autoFillBackground());
            // `fromRgb` ignores alpha, so 0xC0C0C0 compares as an opaque (192,192,192).
            EXPECT_EQ(backOf(widget), QColor::fromRgb(static_cast<QRgb>(e.back)));
        }
        if (e.fore != Platform) {
            EXPECT_EQ(widget->palette().color(QPalette::WindowText), QColor::fromRgb(static_cast<QRgb>(e.fore)));
        }
        EXPECT_EQ(widget->font().family(), QStringLiteral("Liberation Sans"));
        // Only the grid uses the larger 9.75 pt; every other control uses 8.25 pt.
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), std::string_view(e.name) == "DBGrid1" ? 9.75 : 8.25);
        EXPECT_EQ(widget->font().bold(), e.bold);
        EXPECT_EQ(widget->font().underline(), e.underline);
        EXPECT_EQ(widget->isEnabled(), e.enabled);
        // Tab positions are checked as an order by the tab-order test; this one only checks the
        // "no focus" case.
        if (e.tab < 0) {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
        }
    }
}

TEST_F(MainWindowTest, AlignmentsAndWrapping)
{
    open(0);
    EXPECT_TRUE(ui().siteField->alignment() & Qt::AlignLeft);
    for (QLineEdit* w : {ui().addressField, ui().userNameField, ui().passwordField})
        EXPECT_TRUE(w->alignment() & Qt::AlignHCenter) << w->objectName().toStdString();
    for (QLabel* w :
         {ui().infoLabel, ui().userNameLabel, ui().passwordLabel, ui().httpLabel, ui().urlLabel, ui().closeListLabel})
        EXPECT_TRUE(w->wordWrap()) << w->objectName().toStdString();
    for (QLabel* w : {ui().userNameLabel, ui().passwordLabel})
        EXPECT_TRUE(w->alignment() & Qt::AlignHCenter) << w->objectName().toStdString();
    EXPECT_EQ(ui().notesField->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(form->ui().banner->hasScaledContents());
    EXPECT_EQ(ui().newButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(ui().newButton->icon().isNull());
}

// Sorts the table's tab numbers, then walks the focus chain once around from Command10, which has
// tab 0. It records each table control the first time it is met and skips widgets outside the
// table, so the two orders must match.
TEST_F(MainWindowTest, TabOrderFollowsTheTable)
{
    open(0);
    std::vector<std::pair<int, QString>> expected;
    for (const Expected& e : controls)
        if (e.tab >= 0)
            expected.emplace_back(e.tab, QString::fromUtf8(e.name));
    std::sort(expected.begin(), expected.end());

    std::vector<QString> walked;
    QWidget* widget = form->ui().closeListButton;
    do {
        const QString name = widget->objectName();
        if (std::any_of(expected.begin(), expected.end(), [&](const auto& p) { return p.second == name; })
            && std::find(walked.begin(), walked.end(), name) == walked.end())
            walked.push_back(name);
        // The focus chain is circular, so the loop ends on coming back to the start.
        widget = widget->nextInFocusChain();
    } while (widget != form->ui().closeListButton);
    ASSERT_EQ(walked.size(), expected.size());
    for (std::size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(walked[i], expected[i].second) << i;
}

// Height is 4845/15 = 323. The client width is the 321-pixel frame width less the platform's side
// frame.
TEST_F(MainWindowTest, StartsNarrowCentredLockedAndBrowsing)
{
    open(2);
    form->showAtStart();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Karvel  version 1.0"));
    EXPECT_TRUE(form->windowFlags() & Qt::Tool);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the window cannot be resized";
    EXPECT_EQ(form->frameGeometry().width(), 4815 / 15);
    EXPECT_EQ(form->width(), 4815 / 15 - main_window::horizontalFramePixels(*form));
    EXPECT_EQ(form->height(), 4845 / 15);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_FALSE(form->windowIcon().isNull());

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Allows 4 pixels of rounding between the window's centre and the screen's.
    EXPECT_LE(std::abs(form->geometry().center().x() - screen.center().x()), 4);

    // The list panel lies beyond the right edge.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui().banner, ui().siteList, ui().closeListLabel, ui().closeListButton})
        EXPECT_GE(w->x(), form->width()) << w->objectName().toStdString();

    EXPECT_EQ(ui().siteField->text(), "r0");
    EXPECT_EQ(ui().notesField->toPlainText(), "notes of r0");
    for (QLineEdit* w : {ui().siteField, ui().addressField, ui().userNameField, ui().passwordField}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // (192,192,255) is the same Lilac as in the table, even while the fields are disabled.
        EXPECT_EQ(w->palette().color(QPalette::Base), QColor(192, 192, 255)) << w->objectName().toStdString();
    }
    EXPECT_FALSE(ui().notesField->isEnabled());
    EXPECT_FALSE(ui().saveButton->isEnabled());
    for (QToolButton* w : {ui().newButton, ui().deleteButton, ui().quitButton, ui().backupButton, ui().restoreButton,
                           ui().aboutButton, ui().listButton, ui().closeListButton, ui().modifyButton})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->ui().alwaysOnTopBox->isChecked());
    // Command10 is first in the tab order, so it takes the focus at start.
    EXPECT_EQ(form->focusWidget(), form->ui().closeListButton) << "first in the tab order";
}

// Each outer width is converted to pixels and then reduced by the frame. For example, 4815/15 =
// 321 less 6 gives 315. 30 twips is 2 pixels, and less 6 it stops at 0 rather than going negative.
TEST(WindowWidthTest, ClientWidthIsTheOuterWidthLessTheFrame)
{
    struct Case {
        int outerTwips;
        int framePixels;
        int client;
    };
    for (const Case& c :
         {Case{4815, 6, 315}, Case{8475, 6, 559}, Case{4815, 10, 311}, Case{8475, 0, 565}, Case{30, 6, 0}}) {
        EXPECT_EQ(main_window::clientWidthForOuterWidth(c.outerTwips, c.framePixels), c.client)
            << c.outerTwips << " " << c.framePixels;
    }
}

// Widening keeps the left, top and height, and moves no control. Narrowing again gives back the
// original frame exactly.
TEST_F(MainWindowTest, WidthKeepsLeftTopAndHeight)
{
    open(0);
    form->showAtStart();
    const QRect before = form->frameGeometry();
    form->setWidthTwips(main_window::WideOuterWidthTwips);
    const QRect after = form->frameGeometry();
    EXPECT_EQ(after.left(), before.left());
    EXPECT_EQ(after.top(), before.top());
    EXPECT_EQ(after.height(), before.height());
    // Once shown, the frame the platform really adds counts.
    EXPECT_EQ(after.width(), 8475 / 15);
    EXPECT_EQ(form->ui().siteList->geometry(), QRect(320, 56, 235, 225)) << "no control moves";
    form->setWidthTwips(main_window::NarrowOuterWidthTwips);
    EXPECT_EQ(form->frameGeometry(), before);
}

} // namespace

namespace {

// The caption's contrast as drawn, in the strip below the picture.
double captionContrast(QWidget* button)
{
    // Measures the drawn contrast in the strip below the picture: 4 pixels in from each side, from
    // 36 pixels down to 4 pixels above the bottom. For a 60×49 button the strip is (4,36,52,9).
    return drawnContrast(button, QRect(4, 36, button->width() - 8, button->height() - 40));
}

// One disabled-button case. Clicking Nouveau first disables Modifier, and clicking Liste disables
// Liste itself.
struct DisabledCaptionCase {
    const char* name;
    const char* button;
    const char* before; // clicked first, or nullptr
};

void PrintTo(const DisabledCaptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class DisabledCaptionTest : public MainWindowTest, public ::testing::WithParamInterface<DisabledCaptionCase> {};

// A greyed caption must still reach a contrast of at least 3.0, and enabling the button must raise
// the contrast.
TEST_P(DisabledCaptionTest, IsGreyedYetLegibleOnItsFace)
{
    open(2);
    form->showAtStart();
    const DisabledCaptionCase& c = GetParam();
    if (c.before)
        QTest::mouseClick(byName(c.before), Qt::LeftButton);
    auto* disabled = byName<QToolButton>(c.button);
    ASSERT_FALSE(disabled->isEnabled());
    const double greyed = captionContrast(disabled);
    EXPECT_GE(greyed, 3.0);
    disabled->setEnabled(true);
    EXPECT_GT(captionContrast(disabled), greyed) << "the enabled caption stands out more";
}

// Covers three ways a button becomes disabled: at start, during New, and while the list is open.
INSTANTIATE_TEST_SUITE_P(Buttons, DisabledCaptionTest,
                         ::testing::Values(DisabledCaptionCase{"EnregistrerAtStart", "Command2", nullptr},
                                           DisabledCaptionCase{"ModifierDuringNew", "Command11", "Command1"},
                                           DisabledCaptionCase{"ListeWithTheListOpen", "Command9", "Command9"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
