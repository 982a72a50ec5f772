// SPDX-License-Identifier: GPL-3.0-or-later
// The register's lock against a holder that never lets go: a lock file of
// another user's is not used at all, and a lock another process holds is
// waited for only as long as the wait allows, or until the user stops it.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/busy_lock_wait.h"
#include "platform/file_lock.h"
#include "support/inline_work.h"

using namespace karvel::platform;
using namespace std::chrono_literals;

namespace {

// Another process's hold on a lock file: a descriptor of its own opening,
// which conflicts with any other opening as another process's would.
class Holder {
public:
    explicit Holder(const std::string& file, int operation = LOCK_EX)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ < 0)
            fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(fd_, operation), 0) << file;
    }
    ~Holder() { release(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct LockFolder {
    QTemporaryDir dir;
    std::string file = dir.filePath("site.mdb.lock").toStdString();
};

TEST(FileLockTest, ALockFileOfAnotherUserIsRefusedNamingItsOwnerAndNothingWaits)
{
    LockFolder folder;
    FileLock::Mode mode = FileLock::Mode::Exclusive;
    std::string owner;
    if (::geteuid() == 0) {
        // As another user would leave it in a shared folder: anyone may
        // open it, and its owner holds it.
        std::ofstream(folder.file).put('\0');
        ASSERT_EQ(::chown(folder.file.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(folder.file.c_str(), 0666), 0);
    } else {
        // An ordinary user cannot give a file away: a file of root's that
        // anyone reads stands for it, taken shared.
        folder.file = "/etc/passwd";
        mode = FileLock::Mode::Shared;
    }
    const Holder holder(folder.file, LOCK_EX);
    const auto started = std::chrono::steady_clock::now();
    bool refused = false;
    try {
        FileLock lock(folder.file, mode);
    } catch (const ForeignLockFile& error) {
        refused = true;
        EXPECT_EQ(error.lockFile(), folder.file);
        EXPECT_EQ(error.ownerName(), ::geteuid() == 0 ? std::string("nobody") : std::string("root"));
    }
    EXPECT_TRUE(refused) << "the lock file of another user was used";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "it waited on the foreign holder";
}

TEST(FileLockTest, AHeldLockIsWaitedForAsLongAsTheWaitAllowsThenRefusedNamingItsFile)
{
    LockFolder folder;
    {
        Holder holder(folder.file);
        TimedLockWait briefly(200ms);
        try {
            FileLock lock(folder.file, FileLock::Mode::Exclusive, briefly);
            FAIL() << "taken while another held it";
        } catch (const LockNotGranted& error) {
            EXPECT_EQ(error.lockFile(), folder.file);
            EXPECT_FALSE(error.cancelled());
        }
        // Readers wait for a writer too.
        EXPECT_THROW(FileLock(folder.file, FileLock::Mode::Shared, briefly), LockNotGranted);
    }
    // Let go within the wait: taken.
    auto holder = std::make_unique<Holder>(folder.file);
    std::thread letsGo([&holder] {
        std::this_thread::sleep_for(150ms);
        holder->release();
    });
    TimedLockWait patiently(10s);
    EXPECT_NO_THROW(FileLock(folder.file, FileLock::Mode::Exclusive, patiently));
    letsGo.join();
}

TEST(FileLockTest, TheBusyBoxShowsOnlyWhileHeldAndItsCancelTakesNothing)
{
    LockFolder folder;
    karvel::testing::InlineWork work;
    BusyLockWait busy(work, QStringLiteral("attend"), 200ms);

    // Free: taken at once, no box.
    {
        const FileLock lock(folder.file, FileLock::Mode::Exclusive, busy);
    }
    EXPECT_TRUE(work.said.empty());

    Holder holder(folder.file);
    try {
        FileLock lock(folder.file, FileLock::Mode::Exclusive, busy);
        FAIL() << "taken while another held it";
    } catch (const LockNotGranted& error) {
        EXPECT_FALSE(error.cancelled());
    }
    ASSERT_EQ(work.said.size(), 1U);
    EXPECT_EQ(work.said.front(), QStringLiteral("attend"));

    work.cancel = true;
    try {
        FileLock lock(folder.file, FileLock::Mode::Exclusive, busy);
        FAIL() << "taken while another held it";
    } catch (const LockNotGranted& error) {
        EXPECT_TRUE(error.cancelled());
    }

    // Neither the wait that ran out nor the cancelled one keeps the lock:
    // each lets it go as soon as it comes.
    holder.release();
    TimedLockWait briefly(2s);
    EXPECT_NO_THROW(FileLock(folder.file, FileLock::Mode::Exclusive, briefly));
}

} // namespace
