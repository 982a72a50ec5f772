// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_lock.h"

#include <cerrno>
#include <memory>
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

// One try at the lock, through a descriptor of its own that shares the lock
// file's opening: the lock it takes is the FileLock's, and it may outlive
// the FileLock on a waiting thread without touching a descriptor that has
// been closed and given to someone else.
class LockAttempt {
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
        int rc;
        do
            rc = ::flock(fd_, operation_ | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc == 0)
            return true;
        if (errno == EWOULDBLOCK)
            return false;
        error_ = errno;
        return true;
    }
    int error() const noexcept { return error_; }

private:
    int fd_;
    int operation_;
    int error_ = 0;
};

} // namespace

ForeignLockFile::ForeignLockFile(std::filesystem::path lockFile, unsigned owner, std::string ownerName)
    : FileIoError(std::make_error_code(std::errc::permission_denied),
                  lockFile.string() + " belongs to another user (" + ownerName + ")")
    , lockFile_(std::move(lockFile))
    , owner_(owner)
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

LockWait::End TimedLockWait::wait(const std::filesystem::path&, std::function<bool()> tryTake)
{
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    for (;;) {
        if (tryTake())
            return End::Taken;
        if (std::chrono::steady_clock::now() >= deadline)
            return End::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
            throw ForeignLockFile(lockFile, info.st_uid, nameOfUser(info.st_uid));
        const auto attempt = std::make_shared<LockAttempt>(fd_, mode == Mode::Shared ? LOCK_SH : LOCK_EX);
        if (!attempt->tryOnce()) {
            const LockWait::End end = wait.wait(lockFile, [attempt] { return attempt->tryOnce(); });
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
