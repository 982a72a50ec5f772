/*
 * Draws the main window offscreen with one filled-in record and checks that the grab covers the
 * window's full width. The record is added through the window's record source while its fields are
 * enabled for typing. The fields are then disabled again before the window is shown.
 * KARVEL_PICTURE_WIDE switches to the wide layout width before the grab.
 */
#include <QImage>
#include <QPixmap>

#include "form1_fixture.h"
#include "main_window/form1_layout.h"

using namespace karvel::testing;

namespace {

// Draws the window without a display. With KARVEL_PICTURE set to a file
// name, the picture is written there (README shows it).
TEST_F(Form1Test, DrawsWithoutADisplay)
{
    open(0);
    {
        auto& source = form->recordSource();
        source.AddNew();
        // Each field is enabled just long enough to type into it.
        field("Text5")->setEnabled(true);
        field("Text5")->insert(QStringLiteral("Bibliothèque"));
        field("Text2")->setEnabled(true);
        field("Text2")->insert(QStringLiteral("www.bibliotheque.example.org"));
        field("Text3")->setEnabled(true);
        field("Text3")->insert(QStringLiteral("lecteur42"));
        field("Text4")->setEnabled(true);
        field("Text4")->insert(QStringLiteral("Sésame-2026"));
        notes()->setEnabled(true);
        notes()->insertPlainText(QStringLiteral("Carte n° 1234, à renouveler en mars."));
        source.MoveLast(0);
        for (const char* name : {"Text5", "Text2", "Text3", "Text4"})
            field(name)->setEnabled(false);
        notes()->setEnabled(false);
    }
    form->showAtStart();
    if (qEnvironmentVariableIsSet("KARVEL_PICTURE_WIDE"))
        form->setWidthTwips(karvel::main_window::WideOuterWidthTwips);
    const QPixmap picture = form->grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), form->width());
    if (const QString target = qEnvironmentVariable("KARVEL_PICTURE"); !target.isEmpty()) {
        EXPECT_TRUE(picture.save(target));
    }
}

} // namespace
