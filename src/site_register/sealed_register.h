// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "database_image.h"
#include "master_key.h"

namespace karvel {

// The register file: a fixed header, then the database image sealed with
// XChaCha20-Poly1305 under the master key, the whole header as associated
// data.
//
//   offset size
//        0    8  magic "KARVELdb"
//        8    2  format version (1), little-endian
//       10    2  key-derivation algorithm (Argon2id 1.3)
//       12    8  opslimit
//       20    8  memlimit
//       28   16  salt
//       44   24  nonce, fresh at every save
//       68    8  length of the sealed part
//       76   16  password check: keyed BLAKE2b of bytes 0..75
//       92   16  header checksum: BLAKE2b of bytes 0..91
//      108       sealed database image (ciphertext + 16-byte tag)
//
// The checksum tells a damaged header from a wrong password, the password
// check tells a wrong password from damaged content.
struct SealedHeader {
    static constexpr std::size_t Size = 108;
    static constexpr std::uint16_t CurrentVersion = 1;

    KdfParams kdf;
    std::uint64_t sealedLength = 0;
};

// What changes at every save: the header's nonce. Two instances of the program
// compare it to tell whether the file is still the one they last read or
// wrote.
using SaveStamp = std::array<unsigned char, 24>;
inline constexpr std::size_t SaveStampAt = 44;
// None when the bytes are too short to hold it.
std::optional<SaveStamp> saveStampOf(std::span<const unsigned char> file);

// Whether `head`, the first bytes of a file, can be the start of a register
// file or of one whose writing stopped short (nothing at all included).
bool startsLikeRegister(std::span<const unsigned char> head);

// Checks all that can be checked without the password. Throws
// RegisterFileError.
SealedHeader readSealedHeader(std::span<const unsigned char> file, const std::filesystem::path& path);
// The same, for a file of `fileSize` bytes whose first ones are `head` (the
// whole header if the file is long enough).
SealedHeader readSealedHeader(std::span<const unsigned char> head, std::uint64_t fileSize,
                              const std::filesystem::path& path);

// Throws WrongPassword, or RegisterFileError(ContentDamaged).
DatabaseImage unsealRegister(std::span<const unsigned char> file, const MasterKey& key,
                             const std::filesystem::path& path);

// The same for a file read as its header and its sealed part, decrypting
// where the sealed bytes lie: they become the database image, and no second
// copy of the register is ever held. They are left as they were when the
// key is wrong (WrongPassword).
void unsealInPlace(std::span<const unsigned char, SealedHeader::Size> header, DatabaseImage& sealed,
                   const MasterKey& key, const std::filesystem::path& path);

std::vector<unsigned char> sealRegister(std::span<const unsigned char> image, const MasterKey& key);
// The same into `file`, whose memory is used again from one save to the
// next: a register of 100,000 records is 14 MB, which a fresh buffer would
// have the system zero and map in again at every save.
void sealRegisterInto(std::span<const unsigned char> image, const MasterKey& key, std::vector<unsigned char>& file);

} // namespace karvel
