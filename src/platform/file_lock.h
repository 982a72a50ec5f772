// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace karvel::platform {

// An advisory lock (flock) on a lock file, shared by readers or held by one
// writer, across processes: two copies of the program, or the program and a
// tool. Waits until it is granted. Released when the object goes, or by the
// kernel when the process dies.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    // Creates the lock file (owner-only) if it is not there. Throws
    // FileIoError when it can be neither created nor opened.
    FileLock(const std::filesystem::path& lockFile, Mode mode);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace karvel::platform
