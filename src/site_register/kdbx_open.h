// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// From a KeePass database's composite key to the key that opens it: the
// key derivation its header asks for, and the check that the key is the
// database's before anything is decrypted.
#include <cstdint>
#include <span>

#include "kdbx_header.h"
#include "secure_bytes.h"

namespace karvel::kdbx {

// What a file may ask of the key derivation, checked before it runs: the
// parameters come from the file and can only be judged by running them.
struct KdfLimits {
    std::uint64_t aesRounds = 1ULL << 32;
    std::uint64_t argon2Iterations = 1ULL << 16;
    std::uint64_t argon2Memory = 1ULL << 30; // bytes
    std::uint32_t argon2Lanes = 64;
};

// Whether the key derivation the file asks for may run, checked before a
// password is asked for it and again before it runs. Throws KdbxError:
// KdfRefused for parameters beyond `limits`, UnknownKdf for a version of
// Argon2 that no KeePass writes, Damaged for a seed of another size.
void checkKdf(const KdfSettings& kdf, const KdfLimits& limits = {});

// The composite key transformed as the header says (AES-KDF or Argon2).
// Throws KdbxError: UnknownKdf for a version of Argon2 that no KeePass
// writes, KdfRefused for parameters beyond `limits`.
SecureBytes transformedKey(const KdfSettings& kdf, const SecureBytes& compositeKey, const KdfLimits& limits = {});

// Whether `transformed` opens `file`: in version 4, the header's HMAC (its
// hash checked first: a header that fails it is Damaged); in version 3.1,
// the first bytes decrypted are the ones the header says.
bool keyOpens(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed);

// Version 4's HMAC key for the block `index` of the content; the header's
// is the last index there is.
SecureBytes blockHmacKey(const Header& header, const SecureBytes& transformed, std::uint64_t index);

} // namespace karvel::kdbx
