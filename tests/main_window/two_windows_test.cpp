// SPDX-License-Identifier: GPL-3.0-or-later
// Two windows (two copies of the program) on one register: what one adds
// appears in the other's list, and nothing either wrote is lost.
#include <QTest>

#include "form1_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

TEST_F(Form1Test, AnAddInOneWindowAppearsInTheOthersList)
{
    open(2);
    SiteRegister otherRegister = LockedRegister::read(file).unlock(password("pw"));
    main_window::Form1 other(otherRegister, services(program));
    form->showAtStart();
    other.showAtStart();

    // In the first window: Nouveau, a name, Enregistrer.
    QTest::mouseClick(ui().Command1, Qt::LeftButton);
    QTest::keyClicks(ui().Text5, "juliett");
    QTest::mouseClick(ui().Command2, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.ui().DBGrid1->model()->rowCount() == 3; }, 5000))
        << "the other window's list follows";
    EXPECT_EQ(other.ui().DBGrid1->model()->index(2, 0).data().toString(), QStringLiteral("juliett"));
    EXPECT_EQ(other.ui().Text5->text(), QStringLiteral("r0")) << "its own record stays current";

    // In the other window: its own new record, without losing the first's.
    QTest::mouseClick(other.ui().Command1, Qt::LeftButton);
    QTest::keyClicks(other.ui().Text5, "kilo");
    QTest::mouseClick(other.ui().Command2, Qt::LeftButton);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1", "juliett", "kilo"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui().DBGrid1->model()->rowCount() == 4; }, 5000));
}

} // namespace
