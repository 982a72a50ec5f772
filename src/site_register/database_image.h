// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace karvel {

// The bytes of a whole SQLite database, in memory obtained from SQLite's
// allocator so that the database can take them over without a copy.
// Wiped when released.
class DatabaseImage {
public:
    DatabaseImage() = default;
    explicit DatabaseImage(std::size_t size);
    ~DatabaseImage();
    DatabaseImage(DatabaseImage&& other) noexcept;
    DatabaseImage& operator=(DatabaseImage&& other) noexcept;
    DatabaseImage(const DatabaseImage&) = delete;
    DatabaseImage& operator=(const DatabaseImage&) = delete;

    unsigned char* data() noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    // Hands the buffer to SQLite, which frees it.
    unsigned char* release() noexcept;

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace karvel
