// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stream a KeePass database XORs its protected values with (passwords,
// and whatever else its writer chose to protect): Salsa20 in version 3.1,
// ChaCha20 in version 4, keyed from the database's own content.
#include <cstdint>
#include <span>

#include "kdbx_gcrypt.h"

namespace karvel::kdbx {

class InnerStream {
public:
    // The stream `id` names (2: Salsa20, 3: ChaCha20) from `key`. Throws
    // KdbxError(UnknownCipher) for any other stream, among them the
    // obsolete ones no KeePass has written since version 2.
    InnerStream(std::uint32_t id, std::span<const unsigned char> key);

    // XORs `value` with the stream's next bytes.
    void unmask(std::span<unsigned char> value);

private:
    CipherHandle cipher_;
};

} // namespace karvel::kdbx
