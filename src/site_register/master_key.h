// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "secure_bytes.h"

namespace karvel {

// How the key is stretched from the master password (Argon2id). Kept in the
// register file's header, so each file carries its own salt and cost.
struct KdfParams {
    static constexpr std::size_t SaltBytes = 16;

    std::array<unsigned char, SaltBytes> salt{};
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;

    // A fresh random salt, with libsodium's interactive-use "moderate" cost
    // unless another is asked for.
    static KdfParams fresh();
    static KdfParams fresh(std::uint64_t opslimit, std::uint64_t memlimit);

    // A crafted header must not make the program spin for minutes or
    // allocate gigabytes before the password is even checked.
    bool withinBounds() const noexcept;
    static constexpr std::uint64_t MaxOpslimit = 16;
    static constexpr std::uint64_t MaxMemlimit = std::uint64_t(1) << 30; // 1 GiB

    bool operator==(const KdfParams&) const = default;
};

// The key that seals the register, derived from the master password. The
// bytes live in guarded memory and are wiped when the key goes away.
class MasterKey {
public:
    static constexpr std::size_t KeyBytes = 32;

    // Throws std::invalid_argument for limits out of bounds, std::bad_alloc
    // when the derivation cannot get its memory.
    static MasterKey derive(const SecureBytes& password, const KdfParams& params);

    // Another key with the same bytes, in guarded memory of its own.
    MasterKey copy() const;

    const KdfParams& params() const noexcept { return params_; }
    const unsigned char* sealingKey() const noexcept { return sealing_.data(); }
    const unsigned char* verifierKey() const noexcept { return verifier_.data(); }

private:
    MasterKey(KdfParams params, SecureBytes sealing, SecureBytes verifier);

    KdfParams params_;
    SecureBytes sealing_;
    SecureBytes verifier_;
};

} // namespace karvel
