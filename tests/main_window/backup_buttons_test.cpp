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
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
};

TEST_F(BackupButtonsTest, RestoreLeavesTheFieldsAndButtonsAsTheyWere)
{
    start(2);
    click("Command6"); // Sauvegarde
    ASSERT_TRUE(std::filesystem::exists(*medium.folder / "site.pat"));
    form->recordSource().MoveNext();
    click("Command11"); // Modify
    click("Command7");  // Restitution
    EXPECT_EQ(field("Text5")->text(), "r0") << "the first record of the restored register";
    EXPECT_TRUE(field("Text5")->isEnabled());
    EXPECT_FALSE(button("Command1")->isEnabled());
    EXPECT_TRUE(button("Command2")->isEnabled());
    EXPECT_EQ(messages.asked.size(), 2u) << "only the two \"insert your disk\" boxes";
}

} // namespace
