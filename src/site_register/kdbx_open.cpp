// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_open.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include <gcrypt.h>
#include <sodium.h>

#include "kdbx_key.h"

namespace karvel::kdbx {

namespace {

constexpr std::size_t KeySize = 32;
constexpr std::size_t HashSize = crypto_hash_sha256_BYTES;

// libgcrypt is set up once, before its first use; its secure memory is not
// used: the keys live in SecureBytes, and its own key schedules are wiped
// when their handles close.
void useGcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

[[noreturn]] void refused(const std::string& why)
{
    throw KdbxError(KdbxError::Problem::KdfRefused, why);
}

void check(gcry_error_t error, const char* what)
{
    if (error)
        throw KdbxError(KdbxError::Problem::Damaged, std::string(what) + ": " + gcry_strerror(error));
}

struct CipherClose {
    void operator()(gcry_cipher_hd_t handle) const noexcept { gcry_cipher_close(handle); }
};
using CipherHandle = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, CipherClose>;

CipherHandle openCipher(int algorithm, int mode)
{
    gcry_cipher_hd_t handle = nullptr;
    check(gcry_cipher_open(&handle, algorithm, mode, 0), "cipher");
    return CipherHandle(handle);
}

SecureBytes aesKdf(const KdfSettings& kdf, const SecureBytes& composite, const KdfLimits& limits)
{
    if (kdf.rounds > limits.aesRounds)
        refused("AES-KDF rounds beyond the limit");
    if (kdf.seed.size() != KeySize)
        throw KdbxError(KdbxError::Problem::Damaged, "an AES-KDF seed of another size");
    const CipherHandle aes = openCipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB);
    check(gcry_cipher_setkey(aes.get(), kdf.seed.data(), kdf.seed.size()), "AES-KDF");
    SecureBytes key = SecureBytes::copyOf(std::string_view(reinterpret_cast<const char*>(composite.data()), KeySize));
    for (std::uint64_t round = 0; round < kdf.rounds; ++round)
        check(gcry_cipher_encrypt(aes.get(), key.data(), key.size(), nullptr, 0), "AES-KDF");
    return sha256({key.data(), key.size()});
}

SecureBytes argon2(const KdfSettings& kdf, const SecureBytes& composite, const KdfLimits& limits)
{
    if (kdf.iterations == 0 || kdf.iterations > limits.argon2Iterations || kdf.memory < 8ULL * 1024
        || kdf.memory > limits.argon2Memory || kdf.parallelism == 0 || kdf.parallelism > limits.argon2Lanes)
        refused("Argon2 parameters beyond the limits");
    if (kdf.version != 0x13)
        throw KdbxError(KdbxError::Problem::UnknownKdf, "a version of Argon2 no KeePass writes");
    useGcrypt();
    const unsigned long parameters[4] = {KeySize, static_cast<unsigned long>(kdf.iterations),
                                         static_cast<unsigned long>(kdf.memory / 1024), kdf.parallelism};
    gcry_kdf_hd_t handle = nullptr;
    check(gcry_kdf_open(&handle, GCRY_KDF_ARGON2, kdf.kind == KdfKind::Argon2d ? GCRY_KDF_ARGON2D : GCRY_KDF_ARGON2ID,
                        parameters, 4, composite.data(), composite.size(), kdf.seed.data(), kdf.seed.size(), nullptr, 0,
                        nullptr, 0),
          "Argon2");
    SecureBytes key(KeySize);
    const gcry_error_t computed = gcry_kdf_compute(handle, nullptr);
    const gcry_error_t finished = computed ? computed : gcry_kdf_final(handle, key.size(), key.data());
    gcry_kdf_close(handle);
    check(finished, "Argon2");
    return key;
}

// Version 4's HMAC key for the block `index` (the header's is the last
// index there is).
SecureBytes blockHmacKey(const Header& header, const SecureBytes& transformed, std::uint64_t index)
{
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
    sodium_memzero(base.data(), base.size());
    sodium_memzero(&state, sizeof state);
    return key;
}

bool headerHmacMatches(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed)
{
    if (file.size() < header.size + 2 * HashSize)
        throw KdbxError(KdbxError::Problem::Damaged, "cut short after the header");
    const auto headerBytes = file.first(header.size);
    const SecureBytes hash = sha256(headerBytes);
    if (sodium_memcmp(hash.data(), file.data() + header.size, HashSize) != 0)
        throw KdbxError(KdbxError::Problem::Damaged, "the header does not match its hash");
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
    const SecureBytes key = sha256(header.masterSeed, {transformed.data(), transformed.size()});
    CipherHandle cipher;
    switch (header.cipher) {
    case Cipher::Aes256: cipher = openCipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC); break;
    case Cipher::Twofish: cipher = openCipher(GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CBC); break;
    case Cipher::ChaCha20: cipher = openCipher(GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_STREAM); break;
    }
    check(gcry_cipher_setkey(cipher.get(), key.data(), key.size()), "the cipher's key");
    check(gcry_cipher_setiv(cipher.get(), header.encryptionIv.data(), header.encryptionIv.size()), "the cipher's IV");
    SecureBytes start(count);
    check(gcry_cipher_decrypt(cipher.get(), start.data(), start.size(), file.data() + header.size, count),
          "the content");
    return sodium_memcmp(start.data(), header.streamStartBytes.data(), count) == 0;
}

} // namespace

SecureBytes transformedKey(const KdfSettings& kdf, const SecureBytes& compositeKey, const KdfLimits& limits)
{
    useGcrypt();
    if (compositeKey.size() != KeySize)
        throw KdbxError(KdbxError::Problem::Damaged, "a composite key of another size");
    if (kdf.kind == KdfKind::AesKdf)
        return aesKdf(kdf, compositeKey, limits);
    return argon2(kdf, compositeKey, limits);
}

bool keyOpens(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed)
{
    useGcrypt();
    return header.major >= 4 ? headerHmacMatches(file, header, transformed)
                             : startBytesMatch(file, header, transformed);
}

} // namespace karvel::kdbx
