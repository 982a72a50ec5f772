// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "about/about_box_layout.h"
#include "about_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Wraps AboutFixture with shortcuts to the box's window and its named controls.
class AboutTest : public AboutFixture {
public:
    // Null whenever the box is not loaded, which loaded() relies on.
    QDialog* box() const { return about.window(); }
    const about::AboutBoxControls& ui() const { return about.controls(); }
    // For the table that checks the controls' names itself.
    template <typename T = QWidget>
    T* byName(const char* name) const
    {
        // Looks controls up by object name, so each name in the table must match a control's
        // objectName exactly.
        return box()->findChild<T*>(QString::fromUtf8(name));
    }
    // Lets deferred deletions happen, as the event loop would.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    bool loaded() const { return box() != nullptr; }
};

// Expected geometry and font of one named control. A null face means its font is not checked.
struct Expected {
    const char* name;
    int x, y, w, h;
    const char* face;
    double points;
    bool bold;
    bool italic;
};

// The About box's controls in pixels (twips / 15), written out here on their own.
const Expected controls[] = {
    {"picIcon", 16, 16, 32, 32, "Liberation Sans", 8.25, false, false},
    {"lblTitle", 70, 8, 131, 32, "Liberation Serif", 9.75, true, false},
    {"Label1", 248, 8, 57, 25, "Liberation Sans", 8.25, false, false},
    {"lblVersion", 70, 48, 259, 15, "Liberation Sans", 8.25, false, true},
    {"lblDescription", 8, 64, 363, 75, "Liberation Sans", 8.25, false, false},
    {"Line1(1)", 6, 151, 371, 1, nullptr, 0, false, false},
    {"Line1(0)", 7, 152, 370, 2, nullptr, 0, false, false},
    {"lblDisclaimer", 8, 160, 273, 71, "Liberation Serif", 8.25, false, true},
    {"cmdOK", 296, 176, 84, 23, "Liberation Sans", 8.25, false, false},
    {"cmdSysInfo", 296, 205, 83, 23, "Liberation Sans", 8.25, false, false},
};

TEST_F(AboutTest, OpensLoadedWithItsTextsAtItsFixedPlace)
{
    about.show();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(box()->windowTitle(), QStringLiteral("À propos de KARVEL"));
    EXPECT_EQ(ui().titleLabel->text(), "KARVEL");
    EXPECT_EQ(ui().versionLabel->text(), "Version 1.0.1");
    EXPECT_EQ(ui().infoLabel->text(), "Freeware");
    // The long texts are checked by length (352 and 270 characters) and by one fragment each, not
    // in full.
    EXPECT_EQ(ui().descriptionLabel->text().size(), 352);
    EXPECT_TRUE(ui().descriptionLabel->text().contains(QStringLiteral("coordonnéess. Un nom")));
    EXPECT_EQ(ui().disclaimerLabel->text().size(), 270);
    EXPECT_TRUE(ui().disclaimerLabel->text().contains(QStringLiteral("garantie.l 'auteur")));
    EXPECT_EQ(ui().systemInfoButton->text(), QStringLiteral("&Infos système..."));

    // Each value is twips over 15: 2340/15 = 156, 1935/15 = 129, 5730/15 = 382 and 3555/15 = 237.
    EXPECT_EQ(box()->geometry(), QRect(156, 129, 382, 237)) << "client area at 2340, 1935 twips, 5730 x 3555";
    // Equal minimum and maximum sizes make the box a fixed size.
    EXPECT_EQ(box()->minimumSize(), box()->maximumSize());
    EXPECT_TRUE(box()->windowFlags() & Qt::Tool) << "not in the taskbar";
    EXPECT_FALSE(box()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box()->parentWidget(), nullptr) << "no owner";
    EXPECT_FALSE(box()->isModal());
    EXPECT_TRUE(ui().okButton->isDefault());
    EXPECT_EQ(box()->focusWidget(), ui().okButton);

    // SCOPED_TRACE tags each failure with the control's name.
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.name);
        QWidget* w = byName(e.name);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->geometry(), QRect(e.x, e.y, e.w, e.h));
        // The two lines carry no font entry, so only their geometry is compared.
        if (e.face) {
            EXPECT_EQ(w->font().family(), QString::fromUtf8(e.face));
            EXPECT_DOUBLE_EQ(w->font().pointSizeF(), e.points);
            EXPECT_EQ(w->font().bold(), e.bold);
            EXPECT_EQ(w->font().italic(), e.italic);
        }
    }
    // The separator lines show their colour through the palette's Window role, and the title its
    // text colour through WindowText.
    EXPECT_EQ(ui().greyLine->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_EQ(ui().whiteLine->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(ui().disclaimerLabel->frameShape(), QFrame::Box);
    EXPECT_EQ(ui().disclaimerLabel->palette().color(QPalette::Window), QColor(255, 255, 192));
    EXPECT_EQ(ui().titleLabel->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_TRUE(ui().descriptionLabel->wordWrap());
    EXPECT_EQ(ui().computerPicture->focusPolicy(), Qt::NoFocus);
    // Tab order runs from OK straight to the system-information button.
    EXPECT_EQ(ui().okButton->nextInFocusChain(), ui().systemInfoButton);
}

TEST_F(AboutTest, OneInstanceBroughtToTheFront)
{
    about.show();
    // A second show must reuse this window rather than create another.
    QDialog* first = box();
    about.show();
    EXPECT_EQ(box(), first);
    int dialogs = 0;
    // Counts visible top-level widgets named frmAbout. Exactly one shows that the second show
    // raised the existing box.
    for (QWidget* w : QApplication::topLevelWidgets())
        dialogs += w->objectName() == "frmAbout" && w->isVisible();
    EXPECT_EQ(dialogs, 1);
}

TEST_F(AboutTest, OkUnloadsItAndTheNextOpeningLoadsItAfresh)
{
    about.show();
    QTest::mouseClick(ui().okButton, Qt::LeftButton);
    settle();
    EXPECT_FALSE(loaded());
    EXPECT_EQ(program.closed, 1);
    about.show();
    ASSERT_TRUE(loaded());
    // The fresh load fills the texts again, not left over from the first box.
    EXPECT_EQ(ui().versionLabel->text(), "Version 1.0.1");
}

TEST_F(AboutTest, EscapeClosesWhateverHasTheFocusAndEnterClosesUnlessOnSysInfo)
{
    about.show();
    // Each step activates the box first, so the key presses go to it.
    QApplication::setActiveWindow(box());
    ui().systemInfoButton->setFocus();
    QTest::keyClick(ui().systemInfoButton, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(loaded());

    about.show();
    QApplication::setActiveWindow(box());
    // Return on OK, the default button, closes the box.
    QTest::keyClick(ui().okButton, Qt::Key_Return);
    settle();
    EXPECT_FALSE(loaded());

    about.show();
    QApplication::setActiveWindow(box());
    ui().systemInfoButton->setFocus();
    QTest::keyClick(ui().systemInfoButton, Qt::Key_Return);
    settle();
    ASSERT_TRUE(loaded()) << "Enter on Infos système... runs it instead";
    // The fixture's empty store names no tool, so the button gives the single message instead of
    // starting anything.
    EXPECT_EQ(messages.asked.size(), 1u) << "no tool registered here: the message";
}

TEST_F(AboutTest, AltIRunsTheSystemInformationButton)
{
    about.show();
    QApplication::setActiveWindow(box());
    QTest::keyClick(ui().okButton, Qt::Key_I, Qt::AltModifier);
    QTest::qWait(300); // an access key presses its button the way a click does, shown for a moment
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].prompt,
              QStringLiteral("Les informations système ne sont pas disponibles actuellement"));
    EXPECT_TRUE(loaded()) << "the box stays open";
}

TEST_F(AboutTest, TheBoxGoesWithTheProgram)
{
    about.show();
    QPointer<QDialog> window = box();
    {
        // A second AboutBox over the same services, destroyed at the end of this block.
        about::AboutBox other{about::AboutServices{messages, store, programs, program}};
        other.show();
        QPointer<QDialog> second = other.window();
        ASSERT_TRUE(second);
    }
    // A QPointer turns null once its window is deleted, so a non-null pointer shows the second
    // box's end left the first box's window.
    EXPECT_TRUE(window) << "another instance's end leaves this one";
}

} // namespace

namespace {

// With KARVEL_ABOUT_PICTURE set to a file name, the box's picture is
// written there.
TEST_F(AboutTest, DrawsWithoutADisplay)
{
    about.show();
    // grab renders the dialog without it being on screen; the pixmap matches the 382 x 237
    // geometry checked above.
    const QPixmap picture = box()->grab();
    EXPECT_EQ(picture.size(), QSize(382, 237));
    if (const QString target = qEnvironmentVariable("KARVEL_ABOUT_PICTURE"); !target.isEmpty()) {
        EXPECT_TRUE(picture.save(target));
    }
}

} // namespace
