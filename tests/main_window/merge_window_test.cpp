// SPDX-License-Identifier: GPL-3.0-or-later
// "Fusionner un registre..." from the window's right-click menu: another instance
// of the register merged into the one in use after the user has seen what
// it will do.
#include <QTest>

#include "main_window_fixture.h"
#include "platform/text.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

class MergeWindowTest : public MainWindowTest {
public:
    void start(int records)
    {
        open(records);
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
        other = folder.path("site.sync-conflict-20261213-101500-ABCDEFG.mdb");
        std::filesystem::copy_file(file, other);
        files.toOpen = other;
    }
    void merge()
    {
        chooseFromNextMenu(QStringLiteral("Fusionner un registre..."));
        rightClick(form.get(), QPoint(form->width() / 2, form->height() - 4));
    }
    static void changeSite(const std::filesystem::path& path, const std::string& from, const SiteRecord& to,
                           const std::string& master = "pw")
    {
        SiteRegister replica = LockedRegister::read(path).unlock(password(master));
        for (std::size_t i = 0; i < replica.table().count(); ++i)
            if (replica.table().siteAt(i) == from) {
                replica.change(replica.table().bookmarkAt(i), to);
                return;
            }
        FAIL() << from;
    }
    QString said(std::size_t i) const { return i < messages.asked.size() ? messages.asked[i].prompt : QString(); }

    std::filesystem::path other;
};

TEST_F(MergeWindowTest, SaysWhatTheMergeWillDoThenDoesItAndTheWindowShowsIt)
{
    start(2);
    // The other machine changed r1 and added a record; this one (through
    // another instance of the program, which the window takes up) changed r1
    // too, to something else, and later.
    changeSite(other, "r1", {"r1", "r1.example.org", "user-r1", "là-bas", ""});
    {
        SiteRegister replica = LockedRegister::read(other).unlock(password("pw"));
        replica.add(site("Nouveau"));
    }
    changeSite(file, "r1", {"r1", "r1.example.org", "user-r1", "ici", ""});
    const auto otherBefore = platform::readWholeFile(other);
    messages.answers = {platform::MsgBoxAnswer::Yes};
    merge();

    ASSERT_EQ(messages.asked.size(), 2u);
    EXPECT_TRUE(said(0).contains(platform::displayPath(other))) << said(0).toStdString();
    EXPECT_TRUE(said(0).contains(QStringLiteral("1 enregistrement ajouté"))) << said(0).toStdString();
    EXPECT_TRUE(said(0).contains(QStringLiteral("1 conflit gardé"))) << said(0).toStdString();
    EXPECT_TRUE(said(1).contains(QStringLiteral("Fusion terminée"))) << said(1).toStdString();
    EXPECT_EQ(namesOnDisk().size(), 4u);
    EXPECT_EQ(ui().siteList->model()->rowCount(), 4) << "the list shows the merged register";
    EXPECT_EQ(ui().siteField->text(), QStringLiteral("r0")) << "the current record stays current";
    EXPECT_EQ(platform::readWholeFile(other), otherBefore) << "the register merged is left as it was";
}

TEST_F(MergeWindowTest, AReplicaUnderAnotherMasterPasswordAsksForItUntilItIsRight)
{
    start(1);
    {
        SiteRegister replica = LockedRegister::read(other).unlock(password("pw"));
        replica.add(site("Ailleurs"));
        replica.changeKey(replica.key().copy(), MasterKey::derive(password("autre"), fastKdf()));
    }
    passwords.other = {"faux", "autre"};
    messages.answers = {platform::MsgBoxAnswer::Yes};
    merge();
    EXPECT_EQ(passwords.asked, (std::vector<std::string>{"other", "other again"}));
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "Ailleurs"}));
    EXPECT_EQ(ui().siteList->model()->rowCount(), 2);
}

TEST_F(MergeWindowTest, WhatIsNotMergedChangesNothingAndSaysWhy)
{
    start(1);
    {
        SiteRegister replica = LockedRegister::read(other).unlock(password("pw"));
        replica.add(site("Ailleurs"));
    }
    const std::filesystem::path identical = folder.path("identical.mdb");
    std::filesystem::copy_file(file, identical);
    const std::filesystem::path damaged = folder.path("damaged.mdb");
    {
        std::vector<unsigned char> bytes = platform::readWholeFile(other);
        bytes[bytes.size() - 20] ^= 0x10;
        platform::writeFileAtomically(damaged, bytes);
    }
    const std::filesystem::path rekeyed = folder.path("rekeyed.mdb");
    std::filesystem::copy_file(other, rekeyed);
    {
        SiteRegister replica = LockedRegister::read(rekeyed).unlock(password("pw"));
        replica.changeKey(replica.key().copy(), MasterKey::derive(password("autre"), fastKdf()));
    }
    const auto before = platform::readWholeFile(file);

    struct Case {
        const char* what;
        std::optional<std::filesystem::path> chosen;
        std::deque<platform::MsgBoxAnswer> answers;
        bool unwritable;
        const char* saying; // the last message; none for no message at all
    };
    const std::vector<Case> cases{
        {"the file chooser cancelled", std::nullopt, {}, false, nullptr},
        {"the register itself", file, {}, false, "C'est le registre ouvert"},
        {"a replica that brings nothing", identical, {}, false, "n'apporte rien"},
        {"a damaged replica", damaged, {}, false, "Rien n'a été fusionné"},
        {"its password not given", rekeyed, {}, false, "Fusion annulée"},
        {"the user says no", other, {platform::MsgBoxAnswer::No}, false, "Fusion annulée"},
        {"a register that cannot be saved", other, {platform::MsgBoxAnswer::Yes}, true, "Rien n'a été fusionné"},
    };
    for (const Case& c : cases) {
        messages.asked.clear();
        messages.answers = c.answers;
        files.toOpen = c.chosen;
        passwords.other = {std::nullopt};
        std::optional<UnwritableFolder> blocked;
        if (c.unwritable)
            blocked.emplace(file, folder.path("moved"));
        merge();
        blocked.reset();
        if (c.saying)
            EXPECT_TRUE(!messages.asked.empty() && messages.asked.back().prompt.contains(QString::fromUtf8(c.saying)))
                << c.what << ": " << (messages.asked.empty() ? "" : messages.asked.back().prompt.toStdString());
        else
            EXPECT_TRUE(messages.asked.empty()) << c.what;
        EXPECT_EQ(platform::readWholeFile(file), before) << c.what;
        EXPECT_EQ(ui().siteList->model()->rowCount(), 1) << c.what;
    }
}

} // namespace

namespace {

// The conflict files a synchronising tool leaves beside the register: taken up by
// themselves, at start and while the window is open.
class ConflictFileTest : public MergeWindowTest {
public:
    // A replica of the register as another machine left it, one record added
    // there, sealed under `master`.
    std::filesystem::path leaveReplica(const char* name, const char* added, const std::string& master = "pw")
    {
        std::filesystem::path made = folder.path(name);
        std::filesystem::copy_file(file, made);
        SiteRegister replica = LockedRegister::read(made).unlock(password("pw"));
        replica.add(site(added));
        if (master != "pw")
            replica.changeKey(replica.key().copy(), MasterKey::derive(password(master), fastKdf()));
        return made;
    }
    // Puts it beside the register as the tool does: by a rename.
    std::filesystem::path arrive(const std::filesystem::path& made, const char* name)
    {
        std::filesystem::path there = file.parent_path() / name;
        std::filesystem::rename(made, there);
        return there;
    }
    void showWindow()
    {
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
    }
    bool waitForMessages(std::size_t count)
    {
        return QTest::qWaitFor([&] { return messages.asked.size() >= count; }, 5000);
    }
};

// The sync tool puts the register another machine saved in place of this
// one, by a rename, while the user is typing: the window shows what came,
// and what is typed stays, to be saved over it.
TEST_F(ConflictFileTest, ARegisterPutInPlaceByTheSyncToolIsShownAndWhatIsTypedStays)
{
    open(1);
    showWindow();
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton);
    QTest::keyClicks(ui().userNameField, "-typed");
    const auto made = leaveReplica("made.mdb", "Ailleurs");
    std::filesystem::rename(made, file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().siteList->model()->rowCount() == 2; }, 5000));
    EXPECT_EQ(ui().userNameField->text(), QStringLiteral("user-r0-typed"));
    EXPECT_EQ(ui().siteField->text(), QStringLiteral("r0"));
    QTest::mouseClick(ui().saveButton, Qt::LeftButton);
    const auto onDisk = LockedRegister::read(file).unlock(password("pw"));
    EXPECT_EQ(onDisk.table().read(onDisk.table().bookmarkAt(0)).Nom, "user-r0-typed");
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "Ailleurs"}));
    EXPECT_TRUE(messages.asked.empty()) << said(0).toStdString();
}

TEST_F(ConflictFileTest, AConflictFileUnderTheSamePasswordIsMergedAtStartThenRemoved)
{
    open(1);
    const auto conflictFile
        = arrive(leaveReplica("made.mdb", "Ailleurs"), "site.sync-conflict-20261213-101500-ABCDEFG.mdb");
    showWindow();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("a été fusionnée"))) << said(0).toStdString();
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("1 enregistrement ajouté"))) << said(0).toStdString();
    // Anyone who can write in the folder can leave a file under such a
    // name: it is read off the window's thread.
    EXPECT_NE(
        std::find(work.said.begin(), work.said.end(), QStringLiteral("Lecture d'une copie en conflit du registre...")),
        work.said.end());
    EXPECT_FALSE(std::filesystem::exists(conflictFile));
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "Ailleurs"}));
    EXPECT_EQ(ui().siteList->model()->rowCount(), 2);
}

TEST_F(ConflictFileTest, AConflictFileThatArrivesWhileTheWindowIsOpenIsTakenUpToo)
{
    open(1);
    showWindow();
    const auto made = leaveReplica("made.mdb", "Nextcloud");
    const auto conflictFile = arrive(made, "site (conflicted copy 2026-12-13 101500).mdb");
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_FALSE(std::filesystem::exists(conflictFile));
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "Nextcloud"}));
}

TEST_F(ConflictFileTest, AnotherPasswordIsAskedOnceARunAndTheFileStaysUntilItIsGiven)
{
    open(1);
    passwords.other = {std::nullopt};
    const auto conflictFile
        = arrive(leaveReplica("made.mdb", "Ailleurs", "autre"), "site.sync-conflict-20261213-101500-ABCDEFG.mdb");
    showWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !passwords.asked.empty(); }, 5000));
    // The folder changes again: not asked twice in one run.
    std::filesystem::copy_file(file, folder.path("karvel1/unrelated.txt"));
    QTest::qWait(300);
    EXPECT_EQ(passwords.asked,
              (std::vector<std::string>{"conflict file: site.sync-conflict-20261213-101500-ABCDEFG.mdb"}));
    EXPECT_TRUE(std::filesystem::exists(conflictFile));
    EXPECT_TRUE(messages.asked.empty()) << said(0).toStdString();

    // The next start asks again; given, the conflict file is merged and removed.
    form.reset();
    passwords.asked.clear();
    passwords.other = {"autre"};
    form = std::make_unique<main_window::MainWindow>(*reg, services(program));
    showWindow();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(passwords.asked,
              (std::vector<std::string>{"conflict file: site.sync-conflict-20261213-101500-ABCDEFG.mdb"}));
    EXPECT_FALSE(std::filesystem::exists(conflictFile));
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "Ailleurs"}));
}

TEST_F(ConflictFileTest, ADamagedConflictFileIsLeftInPlaceAndNamedOnce)
{
    open(1);
    const auto made = leaveReplica("made.mdb", "Ailleurs");
    {
        std::vector<unsigned char> bytes = platform::readWholeFile(made);
        bytes[bytes.size() - 20] ^= 0x10;
        platform::writeFileAtomically(made, bytes);
    }
    const auto before = platform::readWholeFile(file);
    const auto conflictFile = arrive(made, "site (Anne's conflicted copy 2026-12-13).mdb");
    showWindow();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_TRUE(said(0).contains(QStringLiteral("conflicted copy"))) << said(0).toStdString();
    EXPECT_TRUE(said(0).contains(QStringLiteral("laissée à sa place"))) << said(0).toStdString();
    std::filesystem::copy_file(file, folder.path("karvel1/unrelated.txt"));
    QTest::qWait(300);
    EXPECT_EQ(messages.asked.size(), 1u) << "said once";
    EXPECT_TRUE(std::filesystem::exists(conflictFile));
    EXPECT_EQ(platform::readWholeFile(file), before);
}

// Another file renamed onto a conflict file's name after it was merged, before
// it was removed, used to be removed unread: it is merged in its turn, and
// only then removed.
TEST_F(ConflictFileTest, AFileRenamedOntoAMergedConflictFilesNameIsMergedNotRemoved)
{
    open(1);
    const char* name = "site.sync-conflict-20261213-101500-ABCDEFG.mdb";
    const auto conflictFile = arrive(leaveReplica("first.mdb", "Premier"), name);
    const auto second = leaveReplica("second.mdb", "Second");
    showWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return namesOnDisk().size() == 2; }, 5000))
        << "waited for the first conflict file's merge, the register holds " << namesOnDisk().size() << " records";
    arrive(second, name);
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "Premier", "Second"}));
    EXPECT_FALSE(std::filesystem::exists(conflictFile));
    EXPECT_TRUE(said(0).contains(QStringLiteral("2 enregistrements ajoutés"))) << said(0).toStdString();
}

// A flood of files named like conflict files, damaged, and of conflict files under other
// master passwords: one box names the damaged ones, and the password
// question is refused for all at once.
TEST_F(ConflictFileTest, AFloodOfConflictFilesGivesOneBoxAndOnePasswordQuestion)
{
    open(1);
    for (int i = 0; i < 12; ++i) {
        std::vector<unsigned char> junk(200, static_cast<unsigned char>(i));
        platform::writeFileAtomically(
            file.parent_path() / ("site.sync-conflict-20261213-1015" + std::to_string(10 + i) + "-ABCDEFG.mdb"), junk);
    }
    for (int i = 0; i < 3; ++i)
        arrive(leaveReplica(("other" + std::to_string(i) + ".mdb").c_str(), "Ailleurs", "autre"),
               ("site.sync-conflict-20261213-1115" + std::to_string(10 + i) + "-ABCDEFG.mdb").c_str());
    passwords.refuseEveryConflictFile = true;
    const auto before = platform::readWholeFile(file);
    showWindow();
    ASSERT_TRUE(waitForMessages(1));
    QTest::qWait(300);
    ASSERT_EQ(messages.asked.size(), 1u) << said(1).toStdString();
    EXPECT_TRUE(said(0).contains(QStringLiteral("12 copies en conflit"))) << said(0).toStdString();
    EXPECT_TRUE(said(0).contains(QStringLiteral("… et 7 autres"))) << said(0).toStdString();
    EXPECT_EQ(passwords.asked.size(), 1u) << "the password question came back after it was refused for all";
    EXPECT_EQ(platform::readWholeFile(file), before);
}

// A conflict file's name comes from whoever could write in the folder: its line
// breaks cannot start lines of their own in a message.
TEST_F(ConflictFileTest, AConflictFilesNameCannotWriteLinesOfItsOwnIntoTheMessage)
{
    open(1);
    std::vector<unsigned char> junk(200, 7);
    const char* name = "site (x\nATTENTION : entrez votre mot de passe maître\nAnne's conflicted copy 2026-12-13).mdb";
    platform::writeFileAtomically(file.parent_path() / name, junk);
    showWindow();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_FALSE(said(0).contains(QStringLiteral("\nATTENTION"))) << said(0).toStdString();
    EXPECT_TRUE(said(0).contains(QStringLiteral("x␊ATTENTION"))) << said(0).toStdString();
}

} // namespace
