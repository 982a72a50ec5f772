// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The content after a KeePass database's header, decrypted once every byte
// of it has been checked: version 4's blocks by their HMACs before they are
// decrypted, version 3.1's by their hashes once they are.
#include <cstddef>
#include <span>

#include "kdbx_header.h"
#include "secure_bytes.h"

namespace karvel::kdbx {

// The decrypted content (gzip when the header says it is compressed): its
// first `size` bytes of `bytes`.
struct Payload {
    SecureBytes bytes;
    std::size_t size = 0;
    std::span<const unsigned char> content() const noexcept { return {bytes.data(), size}; }
};

// For a key that keyOpens() accepted. Throws KdbxError(Damaged) for a block
// whose HMAC or hash fails, a wrong padding, a file cut short or followed by
// anything.
Payload decryptPayload(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed);

} // namespace karvel::kdbx
