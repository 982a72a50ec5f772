// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_lock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "file_io.h"

namespace karvel::platform {

FileLock::FileLock(const std::filesystem::path& lockFile, Mode mode)
{
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (fd_ < 0 && mode == Mode::Shared)
        fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); // a read-only folder
    if (fd_ < 0)
        throw FileIoError({errno, std::generic_category()}, "cannot open the lock " + lockFile.string());
    int rc;
    do
        rc = ::flock(fd_, mode == Mode::Shared ? LOCK_SH : LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const std::error_code code{errno, std::generic_category()};
        ::close(fd_);
        fd_ = -1;
        throw FileIoError(code, "cannot take the lock " + lockFile.string());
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
