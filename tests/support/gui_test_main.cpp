// SPDX-License-Identifier: GPL-3.0-or-later
// gtest entry point for tests that need widgets: one QApplication for the
// whole run, on the platform QT_QPA_PLATFORM names (offscreen by default).
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/widgets/application_start.h"
#include "platform/widgets/qt_french.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Without a word from the environment, tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program starts.
    karvel::platform::ApplicationStart start;
    QApplication application(argc, argv);
    start.apply();
    karvel::platform::installQtFrench();
    karvel::platform::installProgramFrench(QStringLiteral(":/karvel/translations/karvel_fr.qm"));
    return RUN_ALL_TESTS();
}
