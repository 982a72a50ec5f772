// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_inner_stream.h"

#include <array>

#include <sodium.h>

#include "kdbx_key.h"

namespace karvel::kdbx {

namespace {

// The ids the constructor accepts. Every other id throws UnknownCipher.
constexpr std::uint32_t Salsa20 = 2;
constexpr std::uint32_t ChaCha20 = 3;

// Salsa20's nonce is the same in every database: the key alone differs.
constexpr std::array<unsigned char, 8> Salsa20Nonce = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};

} // namespace

InnerStream::InnerStream(std::uint32_t id, std::span<const unsigned char> key)
{
    if (id == Salsa20) {
        // Salsa20 takes the SHA-256 of the given key, so a key of any length yields the 32 bytes
        // the cipher needs. Only the nonce above is the same for every key.
        const SecureBytes hashed = sha256(key);
        cipher_ = openCipher(GCRY_CIPHER_SALSA20, GCRY_CIPHER_MODE_STREAM);
        checkGcrypt(gcry_cipher_setkey(cipher_.get(), hashed.data(), hashed.size()), "the inner stream's key");
        checkGcrypt(gcry_cipher_setiv(cipher_.get(), Salsa20Nonce.data(), Salsa20Nonce.size()),
                    "the inner stream's nonce");
    } else if (id == ChaCha20) {
        // SHA-512 of the key: the stream's key, then its nonce.
        SecureBytes hashed(crypto_hash_sha512_BYTES);
        crypto_hash_sha512(hashed.data(), key.data(), key.size());
        cipher_ = openCipher(GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_STREAM);
        checkGcrypt(gcry_cipher_setkey(cipher_.get(), hashed.data(), 32), "the inner stream's key");
        // Bytes 0 to 31 of the 64-byte digest key the cipher, and bytes 32 to 43 are its 12-byte
        // nonce. The last 20 bytes go unused.
        checkGcrypt(gcry_cipher_setiv(cipher_.get(), hashed.data() + 32, 12), "the inner stream's nonce");
    } else {
        throw KdbxError(KdbxError::Problem::UnknownCipher, "an unknown stream for the protected values");
    }
}

void InnerStream::unmask(std::span<unsigned char> value)
{
    // Each call moves the keystream on by value.size() bytes, so values must be unmasked in the
    // order they were masked. An empty value is skipped and leaves the stream where it was.
    if (!value.empty())
        checkGcrypt(gcry_cipher_decrypt(cipher_.get(), value.data(), value.size(), nullptr, 0), "a protected value");
}

} // namespace karvel::kdbx
