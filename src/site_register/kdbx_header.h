// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The unencrypted header of a KeePass database (.kdbx), versions 3.1 and
// 4.x: how its content is encrypted and compressed, and how its key is
// derived. Everything in it comes from the file, which may be anyone's:
// every length is checked against what is there before it is read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace karvel::kdbx {

class KdbxError : public std::runtime_error {
public:
    enum class Problem {
        NotKdbx, // no KeePass signature
        UnsupportedVersion, // a format version KARVEL does not read
        Damaged, // cut short, or a field that cannot be what it says
        UnknownCipher,
        UnknownKdf,
        BadKeyFile, // a key file whose own check fails
        KdfRefused, // a key derivation that asks more than any database needs
        WrongKey, // the password or the key file is not the database's
    };
    KdbxError(Problem problem, const std::string& detail)
        : std::runtime_error(detail)
        , problem_(problem)
    {
    }
    Problem problem() const noexcept { return problem_; }

private:
    Problem problem_;
};

enum class Cipher { Aes256, ChaCha20, Twofish };
enum class KdfKind { AesKdf, Argon2d, Argon2id };

// How the key is derived, as the file asks: AES-KDF's rounds, or Argon2's
// iterations, memory (bytes) and lanes; the seed or salt either way.
struct KdfSettings {
    KdfKind kind = KdfKind::AesKdf;
    std::vector<unsigned char> seed;
    std::uint64_t rounds = 0; // AES-KDF
    std::uint64_t iterations = 0; // Argon2
    std::uint64_t memory = 0; // Argon2, in bytes
    std::uint32_t parallelism = 0; // Argon2
    std::uint32_t version = 0; // Argon2: 0x10 or 0x13
};

struct Header {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    Cipher cipher = Cipher::Aes256;
    bool compressed = false;
    std::vector<unsigned char> masterSeed;
    std::vector<unsigned char> encryptionIv;
    KdfSettings kdf;
    // Version 3.1 only: the key of the protected values' stream, the bytes
    // the decrypted content begins with, and which stream it is.
    std::vector<unsigned char> protectedStreamKey;
    std::vector<unsigned char> streamStartBytes;
    std::uint32_t innerRandomStream = 0;
    // How many bytes of the file the header takes: what its hash and its
    // HMAC (version 4) cover.
    std::size_t size = 0;
};

// The identifiers a header names its cipher and its key derivation with
// (AES-KDF as version 4 names it).
using Uuid = std::array<unsigned char, 16>;
Uuid uuidOf(Cipher cipher);
Uuid uuidOf(KdfKind kdf);

// The signature a database begins with, as two little-endian numbers.
inline constexpr std::uint32_t Signature1 = 0x9AA2D903;
inline constexpr std::uint32_t Signature2 = 0xB54BFB67;

// Whether `file` begins as a KeePass 2 database does, whatever its name.
bool isKdbx(std::span<const unsigned char> file);

// Reads the header at the start of `file`. Throws KdbxError.
Header readHeader(std::span<const unsigned char> file);

} // namespace karvel::kdbx
