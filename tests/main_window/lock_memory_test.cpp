// SPDX-License-Identifier: GPL-3.0-or-later
// What a dump of the process's memory shows once the register is locked or
// closed: none of its records.
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "main_window/find_window.h"
#include "main_window_fixture.h"
#include "support/memory_scan.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Only ever held masked by this process: the register that holds them is
// made by a child process. A long password lives in memory of its own; a
// short one inside the strings that hold it.
const std::string LongPassword = masked("Kx9-mot-de-passe-unique-7Qp");
const std::string ShortPassword = masked("Zr4-court-8Wm");
// A one-time code's secret in the notes of a record the fields never show,
// in lower case as a search holds it.
const std::string NotesSecret = masked("totp : jbswy3dpehpk3pxp-r3");
// A record whose site and user name are its own, shown by the navigation
// bar and the search's list.
const std::string OwnSite = masked("Site-Qz7-propre-k2");
const std::string OwnName = masked("Nom-Wx3-propre-p9");
// Only in a conflict file that a sync tool left beside the register.
const std::string CopyPassword = masked("Cp5-venu-de-la-copie-8Lt");

class LockMemoryTest : public MainWindowTest {
public:
    void SetUp() override
    {
        file = folder.path("karvel1/site.mdb");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto made = SiteRegister::create(file, password("pw"), fastKdf());
            made.addMany(std::vector<SiteRecord>{site("r0"),
                                                 {"r1", "r1.example.org", "user-r1", unmasked(LongPassword), "notes"},
                                                 {"r2", "r2.example.org", "user-r2", unmasked(ShortPassword), "notes"},
                                                 {"r3", "r3.example.org", "user-r3", "p3", unmasked(NotesSecret)},
                                                 {unmasked(OwnSite), "r4.example.org", unmasked(OwnName), "p4", ""}});
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // The window over the register, the list open, each record with a
    // secret shown in the fields in turn, its password revealed.
    void showTheSecrets(main_window::MainWindowServices services)
    {
        reg.emplace(LockedRegister::read(file).unlock(password("pw")));
        form = std::make_unique<main_window::MainWindow>(*reg, std::move(services));
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
        QTest::mouseClick(ui().listButton, Qt::LeftButton);
        for (MemoryScan* scan : {&longOne, &shortOne}) {
            form->recordSource().MoveNext();
            form->passwordReveal().setRevealed(true);
            QApplication::processEvents();
            ASSERT_GT(scan->copies(), 0u) << "the scan finds the password while it is shown";
        }
        passwords.unlock = {std::nullopt}; // the unlock box is cancelled: the register stays locked
    }
    void expectNoCopyLeft()
    {
        QApplication::processEvents();
        EXPECT_EQ(longOne.copies(), 0u) << "the long password";
        EXPECT_EQ(shortOne.copies(), 0u) << "the short password";
    }

    MemoryScan longOne{LongPassword};
    MemoryScan shortOne{ShortPassword};
    MemoryScan notesSecret{NotesSecret};
};

// A conflict file of the register, as a sync tool leaves it when two machines saved
// apart, holding a record of its own: made by a child process, so that this
// one only ever holds the password masked.
void leaveConflictFile(const std::filesystem::path& file)
{
    const std::filesystem::path conflictFile = file.parent_path() / "site.sync-conflict-20261213-101500-ABCDEFG.mdb";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::filesystem::copy_file(file, conflictFile);
        auto other = LockedRegister::read(conflictFile).unlock(password("pw"));
        other.add({"venu d'ailleurs", "ailleurs.example.org", "autre", unmasked(CopyPassword), ""});
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LockMemoryTest, CtrlLLeavesNoCopyOfAPassword)
{
    showTheSecrets(services(program));
    QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(form->isLocked());
    expectNoCopyLeft();
}

TEST_F(LockMemoryTest, TheIdleLockLeavesNoCopyOfAPassword)
{
    main_window::MainWindowServices idleSoon = services(program);
    idleSoon.locksWhenIdleFor = std::chrono::seconds(1);
    showTheSecrets(idleSoon);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isLocked(); }, 5000));
    expectNoCopyLeft();
}

TEST_F(LockMemoryTest, TheLockLeavesNothingOfWhatTheSearchRead)
{
    main_window::MainWindowServices idleSoon = services(program);
    idleSoon.locksWhenIdleFor = std::chrono::seconds(1);
    showTheSecrets(idleSoon);
    bool searched = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<main_window::FindWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr) << "no search window";
        QTest::keyClicks(window->queryField(), "r3");
        EXPECT_GT(notesSecret.copies(), 0u) << "the scan finds the notes while the search holds them";
        searched = true;
        // The idle lock closes the search window.
    });
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(searched);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isLocked(); }, 5000));
    expectNoCopyLeft();
    EXPECT_EQ(notesSecret.copies(), 0u) << "the notes the search read";
}

TEST_F(LockMemoryTest, TheLockLeavesNothingOfTheSiteShownNorOfTheNamesTheSearchListed)
{
    MemoryScan site{OwnSite}, name{OwnName};
    main_window::MainWindowServices idleSoon = services(program);
    idleSoon.locksWhenIdleFor = std::chrono::seconds(1);
    reg.emplace(LockedRegister::read(file).unlock(password("pw")));
    form = std::make_unique<main_window::MainWindow>(*reg, std::move(idleSoon));
    form->showAtStart();
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_End, Qt::AltModifier); // the navigation bar says its site
    bool searched = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<main_window::FindWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr) << "no search window";
        QTest::keyClicks(window->queryField(), "propre");
        window->grab(); // its list drawn, the user name in it
        EXPECT_GT(name.copies(), 0u) << "the scan finds the user name while the list shows it";
        searched = true;
        // The idle lock closes the search window.
    });
    passwords.unlock = {std::nullopt};
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(searched);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isLocked(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(site.copies(), 0u) << "the site the navigation bar said";
    EXPECT_EQ(name.copies(), 0u) << "the user name the search's list showed";
}

TEST_F(LockMemoryTest, TheLockLetsGoOfTheConflictFilesTheWindowMerged)
{
    leaveConflictFile(file);
    MemoryScan fromCopy{CopyPassword};
    reg.emplace(LockedRegister::read(file).unlock(password("pw")));
    form = std::make_unique<main_window::MainWindow>(*reg, services(program));
    form->showAtStart();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->recordSource().table().count() == 6; }, 5000))
        << "waited for the conflict file's record to come in, the register holds "
        << form->recordSource().table().count();
    ASSERT_GT(fromCopy.copies(), 0u) << "the scan finds the conflict file's password once merged";
    passwords.unlock = {std::nullopt};
    QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(form->isLocked());
    QApplication::processEvents();
    EXPECT_EQ(fromCopy.copies(), 0u) << "the conflict file's records outlived the lock";
}

TEST_F(LockMemoryTest, ClosingTheRegisterLeavesNoCopyOfAPassword)
{
    showTheSecrets(services(program));
    form.reset();
    reg.reset();
    expectNoCopyLeft();
}

} // namespace
