// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace karvel {

// The bytes of a whole SQLite database, in memory obtained from SQLite's
// allocator so that the database can take them over without a copy (the
// sealed register file is read into one and decrypted where it lies). Not
// zero-filled: whoever makes one fills it whole. Wiped when released.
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
    const unsigned char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    // What was allocated; the size may be less.
    std::size_t capacity() const noexcept { return capacity_; }
    // Keeps the first `size` bytes (no more than the capacity).
    void truncate(std::size_t size) noexcept { size_ = size < capacity_ ? size : capacity_; }
    DatabaseImage copy() const;
    // Hands the buffer to SQLite, which frees it.
    unsigned char* release() noexcept;

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace karvel
