// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "main_window/main_window_layout.h"
#include "main_window_fixture.h"

using namespace karvel::testing;

namespace {

// Draws the window without a display. With KARVEL_PICTURE set to a file
// name, the picture is written there (README shows it); with
// KARVEL_PICTURE_DARK set, as on a desktop whose palette is dark.
TEST_F(MainWindowTest, DrawsWithoutADisplay)
{
    // The palette in force before the test is kept so it can be put back at the end, because
    // QApplication::setPalette changes it for the whole process and later tests would otherwise
    // run under the dark one.
    const QPalette desktop = QApplication::palette();
    if (qEnvironmentVariableIsSet("KARVEL_PICTURE_DARK")) {
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        QApplication::setPalette(dark);
    }
    // The window opens on an empty register; the record in the picture is typed into a pending new
    // record and is never written to disk.
    open(0);
    {
        auto& source = form->recordSource();
        // The fields are enabled only long enough to take the text, then disabled again after
        // MoveLast, so the picture shows them locked as while browsing.
        source.AddNew();
        ui().siteField->setEnabled(true);
        ui().siteField->insert(QStringLiteral("Bibliothèque"));
        ui().addressField->setEnabled(true);
        ui().addressField->insert(QStringLiteral("www.bibliotheque.example.org"));
        ui().userNameField->setEnabled(true);
        ui().userNameField->insert(QStringLiteral("lecteur42"));
        ui().passwordField->setEnabled(true);
        ui().passwordField->insert(QStringLiteral("Sésame-2026"));
        ui().notesField->setEnabled(true);
        ui().notesField->insertPlainText(QStringLiteral("Carte n° 1234, à renouveler en mars."));
        source.MoveLast();
        for (QLineEdit* w : {ui().siteField, ui().addressField, ui().userNameField, ui().passwordField})
            w->setEnabled(false);
        ui().notesField->setEnabled(false);
    }
    form->showAtStart();
    if (qEnvironmentVariableIsSet("KARVEL_PICTURE_WIDE"))
        form->setWidthTwips(karvel::main_window::WideOuterWidthTwips);
    const QPixmap picture = form->grab();
    EXPECT_FALSE(picture.isNull());
    // grab() covers the whole window, so the picture must be exactly as wide as the form.
    EXPECT_EQ(picture.width(), form->width());
    if (const QString target = qEnvironmentVariable("KARVEL_PICTURE"); !target.isEmpty()) {
        EXPECT_TRUE(picture.save(target));
    }
    // The window is destroyed before the old palette is restored, so it never takes up the
    // restored palette.
    form.reset();
    QApplication::setPalette(desktop);
}

} // namespace
