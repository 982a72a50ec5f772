// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace karvel {

// A byte buffer in libsodium's guarded memory: kept out of swap and core
// dumps, fenced by guard pages, and wiped when released. Holds keys and the
// typed master password.
class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size);
    static SecureBytes copyOf(std::string_view text);
    ~SecureBytes();

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    unsigned char* data() noexcept { return data_; }
    const unsigned char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    bool sameAs(const SecureBytes& other) const noexcept;

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Call once before any other use of libsodium; throws if it cannot start.
void initialiseSodium();

} // namespace karvel
