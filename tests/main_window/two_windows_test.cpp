// SPDX-License-Identifier: GPL-3.0-or-later
// Two windows (two instances of the program) on one register: what one adds
// appears in the other's list, and nothing either wrote is lost; nor when
// another machine's register is copied over this one's.
#include <algorithm>
#include <memory>
#include <set>

#include <QTest>

#include "main_window_fixture.h"
#include "support/fake_clock.h"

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

// The other machine's register, copied over this one's by hand (as from a
// USB key): what this machine wrote comes back, while the window is open as
// at the next start, and the user is told.
class CopiedOverTest : public MainWindowTest {
public:
    void SetUp() override
    {
        file = folder.path("Sync/site.mdb");
        other = folder.path("key/site.mdb");
        numberedRegister(file, 2);
        std::filesystem::create_directories(other.parent_path());
        std::filesystem::copy_file(file, other);
        // Elsewhere, meanwhile.
        SiteRegister there = LockedRegister::read(other).unlock(password("pw"));
        there.useClock(std::make_shared<FakeClock>(2, "portable"));
        there.add(site("theirs"));
    }
    void openWindow()
    {
        reg.emplace(LockedRegister::read(file).unlock(password("pw")));
        reg->keepOwnState(OwnState(OwnState::fileFor(folder.path("data"), file)));
        form = std::make_unique<main_window::MainWindow>(*reg, services(program));
        form->showAtStart();
    }
    void addInTheWindow(const char* name)
    {
        QTest::mouseClick(ui().newButton, Qt::LeftButton);
        QTest::keyClicks(ui().siteField, name);
        QTest::mouseClick(ui().saveButton, Qt::LeftButton);
    }
    bool toldWhatCameBack() const
    {
        return std::any_of(messages.asked.begin(), messages.asked.end(), [](const auto& said) {
            return said.prompt.startsWith(QStringLiteral("Le registre a été remplacé par un fichier qui n'avait pas "
                                                         "tout ce que cette machine y avait écrit"))
                   && said.prompt.contains(QStringLiteral("1 enregistrement ajouté"));
        });
    }

    std::filesystem::path other;
};

TEST_F(CopiedOverTest, WhileTheWindowIsOpen)
{
    openWindow();
    addInTheWindow("mine");
    // The folder's change that the window's own save made is taken up
    // first: what follows is the copy's alone, which changes no name.
    QTest::qWait(300);
    copyInPlace(other, file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui().siteList->model()->rowCount() == 4; }, 5000))
        << "waited for r0, r1, theirs and mine in the list; it shows " << ui().siteList->model()->rowCount();
    const std::vector<std::string> names = namesOnDisk();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"r0", "r1", "theirs", "mine"}));
    EXPECT_TRUE(toldWhatCameBack());
}

TEST_F(CopiedOverTest, AtTheNextStart)
{
    openWindow();
    addInTheWindow("mine");
    form.reset();
    reg.reset();
    copyInPlace(other, file);
    openWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui().siteList->model()->rowCount() == 4; }, 5000))
        << "waited for r0, r1, theirs and mine in the list; it shows " << ui().siteList->model()->rowCount();
    const std::vector<std::string> names = namesOnDisk();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"r0", "r1", "theirs", "mine"}));
    EXPECT_TRUE(toldWhatCameBack());
}

} // namespace
