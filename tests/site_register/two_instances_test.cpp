// SPDX-License-Identifier: GPL-3.0-or-later
// Two instances of the program on one register file: two register objects in
// two threads, or a second process killed at random, as two windows or the
// program and a tool would be.
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "backup/archiver.h"
#include "platform/file_lock.h"
#include "site_register/record_source.h"
#include "site_register/register_error.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// One instance: its own register object over the file, and its record source.
struct Instance {
    // Tests several register objects on one file. Each Instance reads the file, unlocks it with pw
    // and wraps it in a RecordSource over fake fields. Before each test the fixture writes a
    // three-record register, r0 to r2. The cases cover two threads adding at once and a forked
    // writer killed with SIGKILL at random times. They also cover edits and deletions crossing
    // between instances, following the disk, backups taken under a read lock while another thread
    // saves, and a lock file that is held elsewhere or owned by another user.
    explicit Instance(const std::filesystem::path& file)
        : reg(LockedRegister::read(file).unlock(password("pw")))
        , source(reg, fields)
    {
    }
    // The site the record source last put in the fields, as opposed to what is typed into them.
    std::string shownSite() const { return fields.shown.site; }

    // Declaration order matters: source takes reg and fields in its constructor, so both are
    // declared, and so built, before it.
    SiteRegister reg;
    FakeFields fields;
    RecordSource source;
};

class TwoInstancesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        file = folder.path("karvel1/site.mdb");
        // Three records, r0 to r2; the returned register is not kept, since only the file is
        // needed.
        numberedRegister(file, 3);
    }
    std::vector<std::string> namesOnDisk() const { return siteNamesIn(file, "pw"); }

    TempFolder folder;
    std::filesystem::path file;
};

TEST_F(TwoInstancesTest, TwoWritersAlternatingKeepEveryRecordOfBoth)
{
    Instance first(file), second(file);
    // Each writer adds 500 numbered records with a random pause of 0 to 299 microseconds, so the
    // two objects' saves interleave differently for each seed.
    const auto writer = [](SiteRegister& reg, const std::string& prefix, unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < 500; ++i) {
            reg.add(site(numbered(prefix, i)));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        }
    };
    std::thread a(writer, std::ref(first.reg), "first-", 1u);
    std::thread b(writer, std::ref(second.reg), "second-", 2u);
    a.join();
    b.join();
    const auto names = namesOnDisk();
    // 3 records to start with plus 500 from each writer gives 1003; the set check also rules out
    // any record written twice.
    EXPECT_EQ(names.size(), 1003u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 1003u);
    for (Instance* instance : {&first, &second}) {
        // followDisk brings each source up to the file as it now stands, so recordCount includes
        // the other writer's records.
        instance->source.followDisk();
        EXPECT_EQ(instance->source.recordCount(), 1003u) << "each instance sees all of them";
    }
}

TEST_F(TwoInstancesTest, AWriterKilledAnywhereNeverCostsTheOtherARecord)
{
    Instance survivor(file);
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // The child is a copy of the test process; it becomes the other instance and never leaves
        // its loop, so only SIGKILL ends it.
        const pid_t writer = fork();
        if (writer == 0) {
            // The other instance: saves as fast as it can until it is killed.
            Instance other(file);
            for (int i = 0;; ++i)
                other.reg.add(site(numbered("other-", i)));
        }
        ASSERT_GT(writer, 0);
        // A random wait of under 15 ms lets the kill land at any point in the child's adding,
        // inside a save or between saves.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        kill(writer, SIGKILL);
        // Reaping the child first ensures it is gone, so the read below sees the file as the
        // killed writer left it.
        waitpid(writer, nullptr, 0);
        ASSERT_NO_THROW(LockedRegister::read(file).unlock(password("pw"))) << "round " << round;
        survivor.reg.add(site(numbered("mine-", round)));
    }
    const auto names = namesOnDisk();
    const std::set<std::string> onDisk(names.begin(), names.end());
    for (int round = 0; round < 200; ++round)
        EXPECT_TRUE(onDisk.contains(numbered("mine-", round))) << round;
}

TEST_F(TwoInstancesTest, AChangeToARecordDeletedElsewhereIsRefusedAndTheTypedValuesStay)
{
    Instance editing(file), deleting(file);
    editing.source.MoveNext(); // r1
    deleting.source.MoveNext();
    // The deleting instance removes r1 from the file while the editing instance still shows it.
    deleting.source.Delete();
    editing.fields.typedValues.Nom = "typed here";
    // Moving off the record writes back what was typed; with r1 gone from the file, that write is
    // refused with RecordGone.
    EXPECT_THROW(editing.source.MoveNext(), RecordGone);
    EXPECT_EQ(editing.fields.typedValues.Nom, "typed here") << "nothing typed is lost";
    // The typed values are kept as a pending new record instead of being dropped.
    EXPECT_TRUE(editing.source.hasPendingNew());
    editing.source.MoveLast(); // the next write-back adds it
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r2", "r1"}));
    // The source's bookmark now names the added record in the file, read here through a fresh
    // register.
    EXPECT_EQ(LockedRegister::read(file).unlock(password("pw")).table().read(editing.source.Bookmark()).Nom,
              "typed here");
}

TEST_F(TwoInstancesTest, TwoChangesToOneRecordTheLaterWinsAndNothingElseMoves)
{
    Instance first(file), second(file);
    first.fields.typedValues.Nom = "from the first";
    first.source.MoveNext();
    second.fields.typedValues.Passe = "from the second";
    // Both start on r0 and each writes back on MoveNext. The second write-back replaces the record
    // with the second instance's values, which still hold the original Nom, so the first
    // instance's Nom is lost.
    second.source.MoveNext();
    const auto onDisk = LockedRegister::read(file).unlock(password("pw"));
    const SiteRecord r0 = onDisk.table().read(onDisk.table().bookmarkAt(0));
    EXPECT_EQ(r0.Passe, "from the second");
    EXPECT_EQ(r0.Nom, "user-r0") << "the record as the later instance typed it";
    // Neither write-back may touch r1 or r2.
    EXPECT_EQ(onDisk.table().read(onDisk.table().bookmarkAt(1)), site("r1"));
    EXPECT_EQ(onDisk.table().read(onDisk.table().bookmarkAt(2)), site("r2"));
}

TEST_F(TwoInstancesTest, TheOtherInstanceFollowsKeepingItsRecordAndWhatIsTyped)
{
    Instance reading(file), writing(file);
    reading.source.MoveNext(); // r1
    writing.source.MoveNext();
    writing.fields.typedValues.notes = "changed elsewhere";
    // Moving off r1 writes back its changed notes before the add.
    writing.source.MoveFirst();
    writing.reg.add(site("added elsewhere"));
    EXPECT_TRUE(reading.source.followDisk());
    EXPECT_EQ(reading.source.recordCount(), 4u);
    EXPECT_EQ(reading.shownSite(), "r1") << "the same record, by its bookmark";
    EXPECT_EQ(reading.fields.shown.notes, "changed elsewhere") << "as the other instance left it";
    EXPECT_FALSE(reading.source.followDisk()) << "nothing new";

    // While typing, the fields are left alone.
    reading.fields.typedValues.Nom = "typing";
    // While something is typed, followDisk still picks up the new record but leaves typedValues as
    // they are.
    writing.reg.add(site("again"));
    EXPECT_TRUE(reading.source.followDisk());
    EXPECT_EQ(reading.fields.typedValues.Nom, "typing");
    reading.source.MoveNext();
    // 5 is the first 3 records plus the two added by the writing instance; writing back the typed
    // Nom changes r1 instead of adding a record.
    EXPECT_EQ(namesOnDisk().size(), 5u) << "the typed change went in beside the other instance's records";

    // The record shown deleted elsewhere: the one after it is shown.
    Instance third(file);
    third.source.MoveNext();
    third.source.MoveNext(); // r2, as "reading" shows it now
    ASSERT_EQ(reading.shownSite(), "r2");
    // After r2 is deleted, the next record in the file is the first one added elsewhere, so that
    // is what reading shows.
    third.source.Delete();
    EXPECT_TRUE(reading.source.followDisk());
    EXPECT_EQ(reading.shownSite(), "added elsewhere");
}

TEST_F(TwoInstancesTest, ABackupWhileTheOtherInstanceSavesAlwaysRestoresToARegisterThatOpens)
{
    Instance saving(file);
    std::atomic<bool> stop = false;
    // Adds records as fast as it can until stop is set after the thirty backups.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            saving.reg.add(site(numbered("w", i)));
    });
    Instance backingUp(file);
    backup::ZipArchiver zip;
    for (int i = 0; i < 30; ++i) {
        const auto archive = folder.path("site-" + std::to_string(i) + ".pat");
        {
            // While this read lock is held, the other instance's saves are kept out, so the zip
            // reads a complete file.
            const platform::FileLock noSaveMeanwhile = backingUp.source.readLock();
            zip.InputPath(file);
            zip.OutputPath(archive);
            zip.Pack();
        }
        // The archive is unpacked outside the lock; each restored copy must still open with the
        // same password.
        zip.InputPath(archive);
        zip.OutputPath(folder.path("restored.mdb"));
        zip.Unpack();
        EXPECT_NO_THROW(LockedRegister::read(folder.path("restored.mdb")).unlock(password("pw"))) << i;
    }
    stop = true;
    writer.join();
}

// A lock that never comes: another user's lock file in a shared folder, or
// an instance that hangs holding it. Each write and each backup's read is
// refused, naming the lock file, within the wait; nothing is written.
TEST_F(TwoInstancesTest, ALockThatNeverComesIsRefusedNamingItsFileAndNothingIsWritten)
{
    // The lock file sits beside the register, with the register's name plus .lock.
    const std::filesystem::path lockFile = file.string() + ".lock";
    Instance instance(file);
    // With a 100 ms wait, a lock not taken in time is refused instead of being waited on forever.
    instance.reg.useLockWait(std::make_shared<platform::TimedLockWait>(std::chrono::milliseconds(100)));
    const std::vector<std::string> before = namesOnDisk();

    // For one cause, checks that add and readLock both throw LockNotTaken, that the error names
    // the lock file and the register, and that neither the table nor the file has changed.
    const auto refusals = [&](LockNotTaken::Why why) {
        try {
            instance.reg.add(site("jamais"));
            ADD_FAILURE() << "written without the lock";
        } catch (const LockNotTaken& error) {
            EXPECT_EQ(error.lockFile(), lockFile);
            EXPECT_EQ(error.why(), why);
            EXPECT_EQ(error.path(), file);
        }
        EXPECT_THROW(instance.reg.readLock(), LockNotTaken);
        EXPECT_EQ(instance.reg.table().count(), before.size()) << "the table kept a record it could not write";
        EXPECT_EQ(namesOnDisk(), before);
    };

    // Held by another process (an opening of its own), for longer than the
    // wait.
    {
        // A separate open of the lock file gives a lock that conflicts with the register's own,
        // because flock locks belong to each opening, even within one process.
        const int held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        refusals(LockNotTaken::Why::HeldTooLong);
        ::close(held);
    }
    // Once the descriptor is closed the lock is free again, so this add goes through and libre is
    // in the file.
    EXPECT_NO_THROW(instance.reg.add(site("libre")));

    // Another user's: refused at once, naming them.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the lock file to another user needs root";
    // The lock file is recreated with one zero byte, handed to another user and group, and made
    // readable and writable by all, so that its owner, not its permissions, is what stands in the
    // way.
    std::filesystem::remove(lockFile);
    {
        std::ofstream(lockFile).put('\0');
    }
    ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(lockFile.c_str(), 0666), 0);
    // The names including libre are the baseline against which the refusal is checked.
    const std::vector<std::string> withLibre = namesOnDisk();
    try {
        instance.reg.add(site("jamais"));
        ADD_FAILURE() << "written through another user's lock file";
    } catch (const LockNotTaken& error) {
        EXPECT_EQ(error.why(), LockNotTaken::Why::ForeignOwner);
        EXPECT_EQ(error.owner(), "nobody");
    }
    EXPECT_EQ(namesOnDisk(), withLibre);
}

} // namespace
