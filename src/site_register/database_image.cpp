// SPDX-License-Identifier: GPL-3.0-or-later
#include "database_image.h"

#include <cstring>
#include <new>
#include <utility>

#include <sodium.h>
#include <sqlite3.h>

namespace karvel {

// A size of 0 still allocates one byte, so an empty image has a buffer and a null result means
// only that allocation failed.
DatabaseImage::DatabaseImage(std::size_t size)
    : data_(static_cast<unsigned char*>(sqlite3_malloc64(size == 0 ? 1 : size)))
    , size_(size)
    , capacity_(size)
{
    if (!data_)
        throw std::bad_alloc();
}

DatabaseImage::~DatabaseImage()
{
    if (data_) {
        // The whole capacity is wiped, not only size_, since truncate can leave data beyond the
        // size.
        sodium_memzero(data_, capacity_);
        sqlite3_free(data_);
    }
}

DatabaseImage::DatabaseImage(DatabaseImage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , capacity_(std::exchange(other.capacity_, 0))
{
}

DatabaseImage& DatabaseImage::operator=(DatabaseImage&& other) noexcept
{
    if (this != &other) {
        // old takes this object's buffer and wipes and frees it when it goes out of scope; the
        // check above keeps a self-move from dropping the buffer.
        DatabaseImage old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

DatabaseImage DatabaseImage::copy() const
{
    // The copy's capacity is the source's size, not its capacity.
    DatabaseImage duplicate(size_);
    if (size_ > 0)
        std::memcpy(duplicate.data_, data_, size_);
    return duplicate;
}

// After this the destructor has nothing to wipe or free; the bytes belong to SQLite and are not
// wiped here.
unsigned char* DatabaseImage::release() noexcept
{
    size_ = 0;
    capacity_ = 0;
    return std::exchange(data_, nullptr);
}

} // namespace karvel
