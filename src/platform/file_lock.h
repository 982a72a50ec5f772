// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "file_io.h"

namespace karvel::platform {

// A lock file that is not this user's own. Another user who made it in a
// shared folder could hold it for ever, and every save would wait on them:
// it is not used at all.
class ForeignLockFile : public FileIoError {
public:
    ForeignLockFile(std::filesystem::path lockFile, std::string ownerName);
    const std::filesystem::path& lockFile() const noexcept { return lockFile_; }
    // The owner's login name, or their number when the system knows none.
    const std::string& ownerName() const noexcept { return ownerName_; }

private:
    std::filesystem::path lockFile_;
    std::string ownerName_;
};

// The lock was held by another process for longer than the wait allowed,
// or the user stopped waiting.
class LockNotGranted : public FileIoError {
public:
    LockNotGranted(std::filesystem::path lockFile, bool cancelled);
    const std::filesystem::path& lockFile() const noexcept { return lockFile_; }
    bool cancelled() const noexcept { return cancelled_; }

private:
    std::filesystem::path lockFile_;
    bool cancelled_;
};

// How a lock that another process holds is waited for. Asked only when a
// first try found it held.
class LockWait {
public:
    enum class End { Taken, TimedOut, Cancelled };
    // Waits up to the time given for the lock, and says whether it came. It
    // owns what it touches: a wait that calls it on a thread of its own may
    // let that thread end after returning.
    using TakenWithin = std::function<bool(std::chrono::milliseconds)>;
    virtual ~LockWait() = default;
    virtual End wait(const std::filesystem::path& lockFile, TakenWithin takenWithin) = 0;
};

// Waits in the kernel's queue for the lock, for at most `limit`.
class TimedLockWait : public LockWait {
public:
    explicit TimedLockWait(std::chrono::milliseconds limit)
        : limit_(limit)
    {
    }
    End wait(const std::filesystem::path& lockFile, TakenWithin takenWithin) override;

private:
    std::chrono::milliseconds limit_;
};

// How long a lock held by another instance is waited for, unless the caller
// says otherwise: far longer than any save or merge takes, short enough that
// an instance that hangs while holding it does not hang this one for good.
inline constexpr std::chrono::seconds LockWaitLimit{30};
// The plain wait, for that long.
LockWait& timedLockWait();

// An advisory lock (flock) on a lock file, shared by readers or held by one
// writer, across processes: two instances of the program, or the program and a
// tool. Released when the object goes, or by the kernel when the process
// dies.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    // Creates the lock file (owner-only) if it is not there, and takes the
    // lock, waiting through `wait` while another process holds it. Throws
    // ForeignLockFile when the file belongs to another user, LockNotGranted
    // when the wait ends without the lock, FileIoError when the file can be
    // neither created nor opened.
    FileLock(const std::filesystem::path& lockFile, Mode mode, LockWait& wait = timedLockWait());
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace karvel::platform
