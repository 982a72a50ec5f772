// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records written as a KeePass database of version 4.0, which KeePass's
// programs open with the password alone: every record an entry of one group.
#include <cstdint>
#include <span>
#include <vector>

#include "kdbx_header.h"
#include "secure_bytes.h"
#include "site_record.h"

namespace karvel {
class SiteTable;
}

namespace karvel::kdbx {

// How the database is encrypted and its key derived (Argon2id, version 0x13).
// The defaults are RFC 9106's second choice of memory and passes (64 MiB,
// 3 passes) on 2 lanes: a phone, the slowest of the machines that open it,
// derives the key in about a second with 2 cores; more lanes would speed up
// a desktop only, and be waited for on a phone that has fewer cores.
struct KdbxWriteSettings {
    Cipher cipher = Cipher::ChaCha20;
    std::uint64_t argon2Iterations = 3;
    std::uint64_t argon2Memory = std::uint64_t(64) << 20; // bytes
    std::uint32_t argon2Lanes = 2;
};

// The database of `records`, opened by `password`, with a fresh master
// seed, IV, key derivation salt and inner stream key: two writes of the same
// records share no byte after the signature. The password is the whole key
// (no key file). Throws ExportError for a record that XML cannot carry,
// KdbxError(KdfRefused) for settings beyond what KARVEL itself would open.
std::vector<unsigned char> writeKdbx(std::span<const SiteRecord> records, const SecureBytes& password,
                                     const KdbxWriteSettings& settings = {});
std::vector<unsigned char> writeKdbx(const SiteTable& table, const SecureBytes& password,
                                     const KdbxWriteSettings& settings = {});

} // namespace karvel::kdbx
