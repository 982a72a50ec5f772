// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <deque>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/register_opening.h"
#include "platform/file_io.h"
#include "support/register_fixture.h"
#include "support/scripted_message_box.h"
#include "support/stand_ins.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Stands in for the password prompt: it records each question as "new", "existing" or "again" and
// answers from the answers queue, in order.
class ScriptedPrompt : public app::MasterPasswordPrompt {
public:
    std::optional<SecureBytes> askNew() override
    {
        asked.push_back("new");
        return next();
    }
    std::optional<SecureBytes> askExisting(bool afterWrongPassword) override
    {
        asked.push_back(afterWrongPassword ? "again" : "existing");
        return next();
    }

    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> asked;

private:
    std::optional<SecureBytes> next() { return nextAnswer(answers); }
};

class RegisterOpeningTest : public ::testing::Test {
protected:
    // Every test starts the same way: the same file, prompt, message box, inline work and fastKdf
    // parameters, so only the set-up before it differs.
    std::optional<SiteRegister> start() { return app::openRegisterAtStart(file, prompt, messages, work, fastKdf()); }
    // Creates the register under "maître" with the single site "alpha"; reg goes out of scope at
    // the end of the call.
    void makeRegister()
    {
        auto reg = SiteRegister::create(file, password("maître"), fastKdf());
        reg.add(site("alpha"));
    }

    TempFolder folder;
    // The register lies two folders below the temporary folder; the fixture does not create
    // data/karvel1.
    std::filesystem::path file = folder.path("data/karvel1/site.mdb");
    ScriptedPrompt prompt;
    ScriptedMessageBox messages;
    InlineWork work;
};

TEST_F(RegisterOpeningTest, FirstStartCreatesTheRegisterWithTheNewPassword)
{
    prompt.answers = {"maître"};
    auto reg = start();
    ASSERT_TRUE(reg);
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"new"});
    // A new register starts empty, and creating one shows no message.
    EXPECT_EQ(reg->table().count(), 0u);
    EXPECT_TRUE(messages.asked.empty());
    // The file on disk unlocks with the password that the prompt returned.
    EXPECT_NO_THROW(LockedRegister::read(file).unlock(password("maître")));
}

TEST_F(RegisterOpeningTest, CancelAtFirstStartCreatesNothing)
{
    EXPECT_FALSE(start());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RegisterOpeningTest, WrongPasswordIsAskedAgainUntilRight)
{
    makeRegister();
    // Two wrong answers, then the right one: the first question is "existing" and each one after a
    // failure is "again", three in all.
    prompt.answers = {"faux", "encore faux", "maître"};
    auto reg = start();
    ASSERT_TRUE(reg);
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{"existing", "again", "again"}));
    EXPECT_EQ(reg->table().siteAt(0), "alpha");
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(RegisterOpeningTest, CancelAfterAWrongPasswordLeavesTheFile)
{
    makeRegister();
    const auto before = platform::readWholeFile(file);
    // std::nullopt stands for Cancel on the second question; the bytes are compared to show that
    // nothing was written.
    prompt.answers = {"faux", std::nullopt};
    EXPECT_FALSE(start());
    EXPECT_EQ(platform::readWholeFile(file), before);
}

TEST_F(RegisterOpeningTest, DamagedFileIsNamedAndNeverWrittenOver)
{
    makeRegister();
    auto bytes = platform::readWholeFile(file);
    // Dropping the last 10 bytes makes the file refused before any password is asked, with one
    // Stop box that names the path and says "incomplet".
    bytes.resize(bytes.size() - 10);
    platform::writeFileAtomically(file, bytes);
    prompt.answers = {"maître"};

    EXPECT_FALSE(start());
    EXPECT_TRUE(prompt.asked.empty()) << "a password was asked for a file that cannot open";
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QString::fromStdString(file.string())));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("incomplet")));
    EXPECT_EQ(platform::readWholeFile(file), bytes);
}

TEST_F(RegisterOpeningTest, ContentDamagedBehindTheRightPasswordIsSaidOnce)
{
    makeRegister();
    auto bytes = platform::readWholeFile(file);
    // Flipping the top bit of the last byte keeps the length, so the password is asked once and
    // the damage only shows after unlocking, reported as "endommagé".
    bytes.back() ^= 0x80;
    platform::writeFileAtomically(file, bytes);
    prompt.answers = {"maître"};

    EXPECT_FALSE(start());
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"existing"});
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("endommagé")));
    EXPECT_EQ(platform::readWholeFile(file), bytes);
}

TEST_F(RegisterOpeningTest, RegisterThatCannotBeCreatedIsSaidSo)
{
    // A plain file stands where the register's folder should be.
    platform::createPrivateFolders(file.parent_path().parent_path());
    platform::writeFileAtomically(file.parent_path(), {});
    prompt.answers = {"maître"};
    EXPECT_FALSE(start());
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'a pas pu être créé")));
}

TEST_F(RegisterOpeningTest, ARegisterThatIsAPipeOrALinkIsSaidAtOnceAndLeftAsItIs)
{
    // Both kinds run in one fixture, so the file and both records of questions and messages are
    // reset at the top of each pass.
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a link");
        messages.asked.clear();
        prompt.asked.clear();
        std::filesystem::remove(file);
        platform::createPrivateFolders(file.parent_path());
        if (pipe) {
            // A FIFO opened for reading waits for a writer, so the start must reject it before
            // opening it; that is the "no freeze" expectation.
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            platform::writeFileAtomically(folder.path("elsewhere.mdb"), {});
            std::filesystem::create_symlink(folder.path("elsewhere.mdb"), file);
        }
        EXPECT_FALSE(start()) << "no freeze, no start";
        EXPECT_TRUE(prompt.asked.empty()) << "no password asked";
        ASSERT_EQ(messages.asked.size(), 1u);
        EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'est pas un fichier ordinaire")));
        // symlink_status does not follow a link, so it confirms that the pipe or link itself is
        // left as it was.
        EXPECT_EQ(std::filesystem::symlink_status(file).type(),
                  pipe ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
    }
}

// A save killed before its rename leaves the program's own temporary; files
// the user named like it stay.
TEST_F(RegisterOpeningTest, OnlyTheTemporariesOfInterruptedSavesAreRemovedAtStart)
{
    makeRegister();
    const auto sealed = platform::readWholeFile(file);
    // A child process saves the register with a callback that raises SIGKILL, leaving behind the
    // temporary that a save writes before its rename.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::writeFileAtomically(file, sealed, [](int) { ::raise(SIGKILL); });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have died by the signal and not reached _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::filesystem::path> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("site.mdb.karvel-temp."))
            leftovers.push_back(entry.path());
    ASSERT_EQ(leftovers.size(), 1u);
    // A second temporary holding only the first 40 bytes of the sealed file, with a suffix chosen
    // by the test.
    const auto half = file.parent_path() / "site.mdb.karvel-temp.Qx81zA"; // killed within the header
    platform::writeFileAtomically(half, std::span(sealed).first(40));
    leftovers.push_back(half);
    const std::vector<std::filesystem::path> users
        = {file.parent_path() / "site.mdb.backup", file.parent_path() / "site.mdb.before"};
    for (const auto& copy : users)
        platform::writeFileAtomically(copy, sealed);
    // All four files are dated one hour back, so the leftovers and the user's copies differ only
    // by their names.
    for (const auto& any : {leftovers[0], leftovers[1], users[0], users[1]})
        std::filesystem::last_write_time(any, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

    prompt.answers = {"maître"};
    ASSERT_TRUE(start());
    for (const auto& leftover : leftovers)
        EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
    for (const auto& copy : users)
        EXPECT_EQ(platform::readWholeFile(copy), sealed) << copy;
    EXPECT_EQ(platform::readWholeFile(file), sealed);
}

TEST_F(RegisterOpeningTest, ACheckCancelledOrWithoutMemoryEndsTheStartAndLeavesTheFile)
{
    makeRegister();
    const auto bytes = platform::readWholeFile(file);
    prompt.answers = {"maître"};
    // The cancel flag of InlineWork ends the password check as cancelled: no message, and exactly
    // one text given to the work.
    work.cancel = true;
    EXPECT_FALSE(start());
    EXPECT_TRUE(messages.asked.empty()) << "a cancel says nothing";
    ASSERT_EQ(work.said.size(), 1u);
    EXPECT_EQ(work.said[0], QStringLiteral("Vérification du mot de passe..."));

    work.cancel = false;
    // Then outOfMemory makes the check fail for memory, reported with "pas assez de mémoire"; the
    // answer is refilled because the first start used it.
    work.outOfMemory = true;
    prompt.answers = {"maître"};
    EXPECT_FALSE(start());
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("pas assez de mémoire")));
    EXPECT_EQ(platform::readWholeFile(file), bytes);
}

// The start used to wait, without a word or a window, on the lock of a
// register in a shared folder that another user held for ever.
TEST_F(RegisterOpeningTest, ALockHeldForEverOrAnotherUsersDelaysNoStart)
{
    makeRegister();
    const std::string lockFile = file.string() + ".lock";
    // As root, the lock file is given to another uid and gid with mode 0666, so it belongs to
    // someone else yet this process can still open and lock it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(lockFile.c_str(), 0666), 0);
    }
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    // An exclusive flock is held through the whole start; the start must still return within 5
    // seconds, with the register open and holding its one record.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    prompt.answers = {"maître"};
    const auto started = std::chrono::steady_clock::now();
    const std::optional<SiteRegister> reg = start();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the start waited on the lock";
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->table().count(), 1u);
    ::close(held);
}

} // namespace
