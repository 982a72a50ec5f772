// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_open.h"

#include <array>
#include <string>

#include <sodium.h>

#include "kdbx_gcrypt.h"
#include "kdbx_key.h"

namespace karvel::kdbx {

namespace {

// The size of the composite key, of an AES-KDF seed and of every derived key.
constexpr std::size_t KeySize = 32;
constexpr std::size_t HashSize = crypto_hash_sha256_BYTES;

[[noreturn]] void refused(const std::string& why)
{
    throw KdbxError(KdbxError::Problem::KdfRefused, why);
}

SecureBytes aesKdf(const KdfSettings& kdf, const SecureBytes& composite)
{
    // AES-256 keyed by the seed encrypts the 32-byte composite in ECB, its two 16-byte halves
    // separately, `rounds` times over, in place. The SHA-256 of the result is the key. With zero
    // rounds, the key is the SHA-256 of the composite itself.
    const CipherHandle aes = openCipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB);
    checkGcrypt(gcry_cipher_setkey(aes.get(), kdf.seed.data(), kdf.seed.size()), "AES-KDF");
    SecureBytes key = SecureBytes::copyOf(std::string_view(reinterpret_cast<const char*>(composite.data()), KeySize));
    for (std::uint64_t round = 0; round < kdf.rounds; ++round)
        checkGcrypt(gcry_cipher_encrypt(aes.get(), key.data(), key.size(), nullptr, 0), "AES-KDF");
    return sha256({key.data(), key.size()});
}

SecureBytes argon2(const KdfSettings& kdf, const SecureBytes& composite)
{
    useGcrypt();
    // The parameters are in the order gcry_kdf_open takes them for Argon2: output length,
    // iterations, memory in KiB, lanes. Example: a memory of 67108864 bytes becomes 65536 KiB.
    const unsigned long parameters[4] = {KeySize, static_cast<unsigned long>(kdf.iterations),
                                         static_cast<unsigned long>(kdf.memory / 1024), kdf.parallelism};
    gcry_kdf_hd_t handle = nullptr;
    // Any kind other than Argon2d runs as Argon2id. The composite key is the password input and
    // the seed is the salt, and checkKdf() has already bounded the parameters.
    checkGcrypt(gcry_kdf_open(&handle, GCRY_KDF_ARGON2,
                              kdf.kind == KdfKind::Argon2d ? GCRY_KDF_ARGON2D : GCRY_KDF_ARGON2ID, parameters, 4,
                              composite.data(), composite.size(), kdf.seed.data(), kdf.seed.size(), nullptr, 0, nullptr,
                              0),
                "Argon2");
    SecureBytes key(KeySize);
    const gcry_error_t computed = gcry_kdf_compute(handle, nullptr);
    // The final step runs only if computing succeeded. The handle is closed before any error is
    // thrown, so no path leaves it open.
    const gcry_error_t finished = computed ? computed : gcry_kdf_final(handle, key.size(), key.data());
    gcry_kdf_close(handle);
    checkGcrypt(finished, "Argon2");
    return key;
}

bool headerHmacMatches(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed)
{
    // The header must be followed by its 32-byte SHA-256 and its 32-byte HMAC, so the file needs
    // at least header.size + 64 bytes.
    if (file.size() < header.size + 2 * HashSize)
        throw KdbxError(KdbxError::Problem::Damaged, "cut short after the header");
    const auto headerBytes = file.first(header.size);
    const SecureBytes hash = sha256(headerBytes);
    // The hash needs no key, so a mismatch means a damaged file and throws. Only the HMAC below
    // tells a wrong key, and that is a false return, not an error.
    if (sodium_memcmp(hash.data(), file.data() + header.size, HashSize) != 0)
        throw KdbxError(KdbxError::Problem::Damaged, "the header does not match its hash");
    // The header's HMAC key uses the index with all 64 bits set, eight bytes of 0xFF.
    const SecureBytes key = blockHmacKey(header, transformed, ~std::uint64_t{0});
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, headerBytes.data(), headerBytes.size());
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256_final(&state, mac.data());
    sodium_memzero(&state, sizeof state);
    return sodium_memcmp(mac.data(), file.data() + header.size + HashSize, mac.size()) == 0;
}

// Version 3.1: the content begins with the header's stream start bytes.
bool startBytesMatch(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed)
{
    const std::size_t count = header.streamStartBytes.size();
    if (file.size() < header.size + count)
        throw KdbxError(KdbxError::Problem::Damaged, "cut short after the header");
    // Only the first `count` bytes after the header are decrypted, enough to compare them without
    // decrypting the whole content.
    const CipherHandle cipher = contentCipher(header, transformed);
    SecureBytes start(count);
    checkGcrypt(gcry_cipher_decrypt(cipher.get(), start.data(), start.size(), file.data() + header.size, count),
                "the content");
    return sodium_memcmp(start.data(), header.streamStartBytes.data(), count) == 0;
}

} // namespace

SecureBytes blockHmacKey(const Header& header, const SecureBytes& transformed, std::uint64_t index)
{
    // base = SHA-512(master seed, transformed key, one byte 1); key = SHA-512(index as 8
    // little-endian bytes, base). Example: index 1 hashes 01 00 00 00 00 00 00 00 before base.
    std::array<unsigned char, crypto_hash_sha512_BYTES> base{};
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, header.masterSeed.data(), header.masterSeed.size());
    crypto_hash_sha512_update(&state, transformed.data(), transformed.size());
    const unsigned char one = 1;
    crypto_hash_sha512_update(&state, &one, 1);
    crypto_hash_sha512_final(&state, base.data());
    std::array<unsigned char, 8> counter{};
    for (std::size_t i = 0; i < counter.size(); ++i)
        counter[i] = static_cast<unsigned char>(index >> (8 * i));
    SecureBytes key(crypto_hash_sha512_BYTES);
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, counter.data(), counter.size());
    crypto_hash_sha512_update(&state, base.data(), base.size());
    crypto_hash_sha512_final(&state, key.data());
    // base is derived from the transformed key, so it is wiped along with the state.
    sodium_memzero(base.data(), base.size());
    sodium_memzero(&state, sizeof state);
    return key;
}

void checkKdf(const KdfSettings& kdf, const KdfLimits& limits)
{
    // For AES-KDF only the rounds and the seed's size are checked; the Argon2 fields are not
    // looked at.
    if (kdf.kind == KdfKind::AesKdf) {
        if (kdf.rounds > limits.aesRounds)
            refused("AES-KDF rounds beyond the limit");
        if (kdf.seed.size() != KeySize)
            throw KdbxError(KdbxError::Problem::Damaged, "an AES-KDF seed of another size");
        return;
    }
    // Argon2 needs at least one iteration, 8 KiB of memory and one lane. With the default limits,
    // 1 GiB of memory passes and 1 GiB plus one byte is refused.
    if (kdf.iterations == 0 || kdf.iterations > limits.argon2Iterations || kdf.memory < 8ULL * 1024
        || kdf.memory > limits.argon2Memory || kdf.parallelism == 0 || kdf.parallelism > limits.argon2Lanes)
        refused("Argon2 parameters beyond the limits");
    // The version is checked after the limits, so parameters beyond them report KdfRefused even
    // when the version is unknown as well.
    if (kdf.version != 0x13)
        throw KdbxError(KdbxError::Problem::UnknownKdf, "a version of Argon2 no KeePass writes");
}

SecureBytes transformedKey(const KdfSettings& kdf, const SecureBytes& compositeKey, const KdfLimits& limits)
{
    useGcrypt();
    // Both KDFs read exactly 32 bytes of the composite key, the size compositeKey() produces.
    if (compositeKey.size() != KeySize)
        throw KdbxError(KdbxError::Problem::Damaged, "a composite key of another size");
    // Checked again here, right before the work the limits guard, whatever the caller checked
    // earlier.
    checkKdf(kdf, limits);
    if (kdf.kind == KdfKind::AesKdf)
        return aesKdf(kdf, compositeKey);
    return argon2(kdf, compositeKey);
}

bool keyOpens(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed)
{
    useGcrypt();
    // Major version 4 and above use the header's HMAC; every lower version is handled as 3.1.
    return header.major >= 4 ? headerHmacMatches(file, header, transformed)
                             : startBytesMatch(file, header, transformed);
}

} // namespace karvel::kdbx
