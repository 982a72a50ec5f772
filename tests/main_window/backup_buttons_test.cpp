// SPDX-License-Identifier: GPL-3.0-or-later
// "Sauvegarde" and "Restitution" on the window: they reach the backup
// commands with the window's record source and leave the fields and the
// buttons as they were.
#include <QTest>

#include "form1_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

class BackupButtonsTest : public Form1Test {
public:
    void start(int records)
    {
        open(records);
        medium.folder = folder.path("medium");
        std::filesystem::create_directory(*medium.folder);
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
    }
    void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
};

TEST_F(BackupButtonsTest, RestoreLeavesTheFieldsAndButtonsAsTheyWere)
{
    start(2);
    click(ui().Command6); // Sauvegarde
    ASSERT_TRUE(std::filesystem::exists(*medium.folder / "site.pat"));
    form->recordSource().MoveNext();
    click(ui().Command11); // Modify
    click(ui().Command7); // Restitution
    EXPECT_EQ(ui().Text5->text(), "r0") << "the first record of the restored register";
    EXPECT_TRUE(ui().Text5->isEnabled());
    EXPECT_FALSE(ui().Command1->isEnabled());
    EXPECT_TRUE(ui().Command2->isEnabled());
    ASSERT_EQ(messages.asked.size(), 3u) << "the two \"insert your disk\" boxes, and where the replaced register is";
    EXPECT_TRUE(messages.asked[2].prompt.contains(QStringLiteral("avant-restitution")));
}

} // namespace
