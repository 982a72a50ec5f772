// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_lock.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvel::platform {

namespace {

std::string nameOfUser(uid_t user)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(user);
}

// The lock asked for through a descriptor of its own that shares the lock
// file's opening: the lock it takes is the FileLock's. A wait queues on the
// kernel's lock on a thread of its own, as a writer that saves again and
// again would never leave a window to a waiter that only tried now and then;
// the thread keeps the descriptor, so a wait given up before the lock came
// ends when it comes and lets it go at once.
class LockAttempt : public std::enable_shared_from_this<LockAttempt> {
public:
    LockAttempt(int fd, int operation)
        : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0))
        , operation_(operation)
    {
        if (fd_ < 0)
            throw FileIoError({errno, std::generic_category()}, "cannot take the lock");
    }
    ~LockAttempt() { ::close(fd_); }
    LockAttempt(const LockAttempt&) = delete;
    LockAttempt& operator=(const LockAttempt&) = delete;

    // True when taken, or when the system refused for another reason than
    // another holder (the error is kept: waiting longer would not help).
    bool tryOnce()
    {
        const int rc = flockRetried(operation_ | LOCK_NB);
        if (rc == 0)
            return true;
        if (rc == EWOULDBLOCK)
            return false;
        error_ = rc;
        return true;
    }

    // Whether the lock came within `limit` (or the system refused it: see
    // error()), waiting in the kernel's queue from the first call on.
    bool takenWithin(std::chrono::milliseconds limit)
    {
        if (limit <= std::chrono::milliseconds(0))
            return tryOnce(); // a thread left waiting would only hold the lock a moment for nobody
        std::unique_lock<std::mutex> lock(mutex_);
        if (!queued_) {
            queued_ = true;
            std::thread([self = shared_from_this()] {
                const int rc = self->flockRetried(self->operation_);
                const std::lock_guard<std::mutex> done(self->mutex_);
                self->error_ = rc;
                self->done_ = true;
                self->came_.notify_all();
            }).detach();
        }
        return came_.wait_for(lock, limit, [this] { return done_; });
    }

    int error() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

private:
    // 0, or the error.
    int flockRetried(int operation) const
    {
        int rc;
        do
            rc = ::flock(fd_, operation);
        while (rc != 0 && errno == EINTR);
        return rc == 0 ? 0 : errno;
    }

    int fd_;
    int operation_;
    mutable std::mutex mutex_;
    std::condition_variable came_;
    bool queued_ = false;
    bool done_ = false;
    int error_ = 0;
};

} // namespace

ForeignLockFile::ForeignLockFile(std::filesystem::path lockFile, std::string ownerName)
    : FileIoError(std::make_error_code(std::errc::permission_denied),
                  lockFile.string() + " belongs to another user (" + ownerName + ")")
    , lockFile_(std::move(lockFile))
    , ownerName_(std::move(ownerName))
{
}

LockNotGranted::LockNotGranted(std::filesystem::path lockFile, bool cancelled)
    : FileIoError(
        std::make_error_code(std::errc::resource_unavailable_try_again),
        lockFile.string()
            + (cancelled ? ": the wait for the lock was cancelled" : ": held by another process for too long"))
    , lockFile_(std::move(lockFile))
    , cancelled_(cancelled)
{
}

LockWait::End TimedLockWait::wait(const std::filesystem::path&, TakenWithin takenWithin)
{
    return takenWithin(limit_) ? End::Taken : End::TimedOut;
}

LockWait& timedLockWait()
{
    static TimedLockWait wait(LockWaitLimit);
    return wait;
}

FileLock::FileLock(const std::filesystem::path& lockFile, Mode mode, LockWait& wait)
{
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (fd_ < 0 && mode == Mode::Shared)
        fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); // a read-only folder
    if (fd_ < 0)
        throw FileIoError({errno, std::generic_category()}, "cannot open the lock " + lockFile.string());
    try {
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            throw FileIoError({errno, std::generic_category()}, "cannot read the lock " + lockFile.string());
        if (info.st_uid != ::geteuid())
            throw ForeignLockFile(lockFile, nameOfUser(info.st_uid));
        const auto attempt = std::make_shared<LockAttempt>(fd_, mode == Mode::Shared ? LOCK_SH : LOCK_EX);
        if (!attempt->tryOnce()) {
            const LockWait::End end = wait.wait(
                lockFile, [attempt](std::chrono::milliseconds limit) { return attempt->takenWithin(limit); });
            // A wait cancelled as the lock was taken on its thread: closing
            // this descriptor lets it go once that thread is done.
            if (end != LockWait::End::Taken)
                throw LockNotGranted(lockFile, end == LockWait::End::Cancelled);
        }
        if (attempt->error() != 0)
            throw FileIoError({attempt->error(), std::generic_category()}, "cannot take the lock " + lockFile.string());
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the last descriptor releases the lock
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

} // namespace karvel::platform
