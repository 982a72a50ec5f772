// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// libgcrypt as the reading of a KeePass database uses it: set up once, its
// failures turned into KdbxError, its cipher handles closed (and their key
// schedules wiped) however the reading ends.
#include <memory>
#include <type_traits>

#include <gcrypt.h>

#include "kdbx_header.h"
#include "secure_bytes.h"

namespace karvel::kdbx {

// Before any other call to libgcrypt.
void useGcrypt();

// Throws KdbxError(Damaged) naming `what` when libgcrypt refused: what it
// refuses comes from the file (a key or IV of another size).
void checkGcrypt(gcry_error_t error, const char* what);

struct CipherClose {
    void operator()(gcry_cipher_hd_t handle) const noexcept { gcry_cipher_close(handle); }
};
using CipherHandle = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, CipherClose>;

CipherHandle openCipher(int algorithm, int mode);

// The cipher of the content after the header, keyed with SHA-256 of the
// master seed and the transformed key, and set to the header's IV.
CipherHandle contentCipher(const Header& header, const SecureBytes& transformed);

} // namespace karvel::kdbx
