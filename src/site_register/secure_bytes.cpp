// SPDX-License-Identifier: GPL-3.0-or-later
#include "secure_bytes.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include <sodium.h>

namespace karvel {

void initialiseSodium()
{
    // sodium_init returns 1 when already initialised, so only a negative result fails and repeated
    // calls are harmless.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

SecureBytes::SecureBytes(std::size_t size)
    : size_(size)
{
    // Each buffer initialises libsodium itself, so none depends on a prior call.
    initialiseSodium();
    // sodium_malloc(0) may legitimately return a pointer; keep one byte so
    // that data() is never null for a real buffer.
    data_ = static_cast<unsigned char*>(sodium_malloc(size == 0 ? 1 : size));
    if (!data_)
        throw std::bad_alloc();
    // New bytes read as zero. A zero-size buffer still allocates and clears one byte while size_
    // stays 0.
    sodium_memzero(data_, size == 0 ? 1 : size);
}

SecureBytes SecureBytes::copyOf(std::string_view text)
{
    SecureBytes bytes(text.size());
    if (!text.empty())
        std::memcpy(bytes.data_, text.data(), text.size());
    return bytes;
}

SecureBytes::~SecureBytes()
{
    if (data_)
        sodium_free(data_); // wipes before releasing
}

// The source is left null with size 0, so its destructor frees nothing.
SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    // Without this check, a self-move would free the buffer it then keeps.
    if (this != &other) {
        if (data_)
            sodium_free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool SecureBytes::sameAs(const SecureBytes& other) const noexcept
{
    if (size_ != other.size_)
        return false;
    // Two empty buffers are equal without touching their pointers, which may be null. Otherwise
    // the comparison is constant-time.
    if (size_ == 0)
        return true;
    return sodium_memcmp(data_, other.data_, size_) == 0;
}

} // namespace karvel
