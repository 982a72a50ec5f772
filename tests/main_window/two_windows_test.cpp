// SPDX-License-Identifier: GPL-3.0-or-later
// Two windows (two instances of the program) on one register: what one adds
// appears in the other's list, and nothing either wrote is lost.
#include <QTest>

#include "main_window_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

TEST_F(MainWindowTest, AnAddInOneWindowAppearsInTheOthersList)
{
    // A folder whose name a message would show otherwise ("␊"): the windows
    // watch it under its own name.
    registerName = "Sync\nà moi/site.mdb";
    open(2);
    SiteRegister otherRegister = LockedRegister::read(file).unlock(password("pw"));
    main_window::MainWindow other(otherRegister, services(program));
    form->showAtStart();
    other.showAtStart();

    // In the first window: Nouveau, a name, Enregistrer.
    QTest::mouseClick(ui().newButton, Qt::LeftButton);
    QTest::keyClicks(ui().siteField, "juliett");
    QTest::mouseClick(ui().saveButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.ui().siteList->model()->rowCount() == 3; }, 5000))
        << "the other window's list follows";
    EXPECT_EQ(other.ui().siteList->model()->index(2, 0).data().toString(), QStringLiteral("juliett"));
    EXPECT_EQ(other.ui().siteField->text(), QStringLiteral("r0")) << "its own record stays current";

    // In the other window: its own new record, without losing the first's.
    QTest::mouseClick(other.ui().newButton, Qt::LeftButton);
    QTest::keyClicks(other.ui().siteField, "kilo");
    QTest::mouseClick(other.ui().saveButton, Qt::LeftButton);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1", "juliett", "kilo"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui().siteList->model()->rowCount() == 4; }, 5000));
}

} // namespace
