// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <span>

#include <fcntl.h>
#include <unistd.h>

namespace karvel::bench {

// The floor of every save: the same bytes written to a file and flushed to
// disk, nothing else.
inline void writeAndFsync(const std::filesystem::path& target, std::span<const unsigned char> bytes)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
}

} // namespace karvel::bench
