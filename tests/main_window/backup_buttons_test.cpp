// SPDX-License-Identifier: GPL-3.0-or-later
// "Sauvegarde" and "Restitution" on the window: they reach the backup
// commands with the window's record source and leave the fields and the
// buttons as they were.
#include <QTest>

#include "main_window_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

class BackupButtonsTest : public MainWindowTest {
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
    click(ui().backupButton); // Sauvegarde
    ASSERT_TRUE(std::filesystem::exists(*medium.folder / "site.pat"));
    form->recordSource().MoveNext();
    click(ui().modifyButton); // Modify
    click(ui().restoreButton); // Restitution
    EXPECT_EQ(ui().siteField->text(), "r0") << "the first record of the restored register";
    EXPECT_TRUE(ui().siteField->isEnabled());
    EXPECT_FALSE(ui().newButton->isEnabled());
    EXPECT_TRUE(ui().saveButton->isEnabled());
    ASSERT_EQ(messages.asked.size(), 3u) << "the two \"insert your disk\" boxes, and where the replaced register is";
    EXPECT_TRUE(messages.asked[2].prompt.contains(QStringLiteral("avant-restitution")));
}

} // namespace
