// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_payload.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sodium.h>

#include "kdbx_gcrypt.h"
#include "kdbx_key.h"
#include "kdbx_open.h"

namespace karvel::kdbx {

namespace {

constexpr std::size_t HashSize = crypto_hash_sha256_BYTES;
// The block size for the PKCS#7 padding check of the padded ciphers.
constexpr std::size_t CbcBlock = 16;

[[noreturn]] void damaged(const std::string& what)
{
    throw KdbxError(KdbxError::Problem::Damaged, what);
}

std::uint32_t le32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
           | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

template <std::size_t Size>
std::array<unsigned char, Size> littleEndian(std::uint64_t value)
{
    std::array<unsigned char, Size> bytes{};
    for (std::size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

// Decrypts `ciphertext` whole; a block cipher's padding (PKCS#7) is checked
// and left out of the size.
Payload decrypt(std::span<const unsigned char> ciphertext, const Header& header, const SecureBytes& transformed)
{
    // Every cipher but ChaCha20 is treated as a padded block cipher.
    const bool padded = header.cipher != Cipher::ChaCha20;
    // A padded ciphertext must be a whole number of blocks, at least one. A ChaCha20 ciphertext
    // may even be empty, which gives an empty payload.
    if (padded && (ciphertext.empty() || ciphertext.size() % CbcBlock != 0))
        damaged("content cut short inside a cipher block");
    const CipherHandle cipher = contentCipher(header, transformed);
    // The buffer is as large as the ciphertext; padding is later dropped only by lowering `size`.
    Payload payload{SecureBytes(ciphertext.size()), ciphertext.size()};
    if (!ciphertext.empty())
        checkGcrypt(
            gcry_cipher_decrypt(cipher.get(), payload.bytes.data(), payload.size, ciphertext.data(), ciphertext.size()),
            "the content");
    if (padded) {
        // The last byte gives the pad length, 1 to 16, and each of the last `pad` bytes must equal
        // it. Example: 48 decrypted bytes ending 03 03 03 leave a size of 45.
        const unsigned char pad = payload.bytes.data()[payload.size - 1];
        if (pad == 0 || pad > CbcBlock)
            damaged("a wrong padding");
        for (std::size_t i = payload.size - pad; i < payload.size; ++i)
            if (payload.bytes.data()[i] != pad)
                damaged("a wrong padding");
        payload.size -= pad;
    }
    return payload;
}

// Version 4: blocks of an HMAC, a length and the data, each checked before
// anything is decrypted; an empty block ends them.
Payload version4(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed)
{
    // Blocks start after the header's 32-byte SHA-256 and 32-byte HMAC, which keyOpens() checks.
    std::size_t at = header.size + 2 * HashSize; // the header's hash and HMAC
    if (file.size() < at)
        damaged("cut short after the header");
    std::vector<unsigned char> ciphertext;
    for (std::uint64_t index = 0;; ++index) {
        // `at` never passes file.size(), so this subtraction cannot wrap. Each block needs at
        // least its 32-byte HMAC and its 4-byte length.
        if (file.size() - at < crypto_auth_hmacsha256_BYTES + 4)
            damaged("cut short at a block");
        const unsigned char* mac = file.data() + at;
        const std::uint32_t length = le32(mac + crypto_auth_hmacsha256_BYTES);
        at += crypto_auth_hmacsha256_BYTES + 4;
        // Compared against the bytes left rather than as at + length, which could overflow.
        if (length > file.size() - at)
            damaged("cut short inside a block");
        const SecureBytes key = blockHmacKey(header, transformed, index);
        crypto_auth_hmacsha256_state state;
        crypto_auth_hmacsha256_init(&state, key.data(), key.size());
        // The HMAC covers the block's index, its 4 length bytes and its data. The index itself is
        // not stored, so a block moved, dropped or repeated fails its check.
        const auto counter = littleEndian<8>(index);
        crypto_auth_hmacsha256_update(&state, counter.data(), counter.size());
        crypto_auth_hmacsha256_update(&state, mac + crypto_auth_hmacsha256_BYTES, 4);
        crypto_auth_hmacsha256_update(&state, file.data() + at, length);
        std::array<unsigned char, crypto_auth_hmacsha256_BYTES> computed{};
        crypto_auth_hmacsha256_final(&state, computed.data());
        sodium_memzero(&state, sizeof state);
        if (sodium_memcmp(computed.data(), mac, computed.size()) != 0)
            damaged("block " + std::to_string(index) + " does not match its HMAC");
        // The empty block passes its HMAC check like every other block before it ends the loop, so
        // where the content ends is checked too.
        if (length == 0)
            break;
        ciphertext.insert(ciphertext.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                          file.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    if (at != file.size())
        damaged("bytes after the last block");
    // The blocks' data is decrypted as one ciphertext, since the block boundaries need not fall on
    // cipher blocks.
    return decrypt(ciphertext, header, transformed);
}

// Version 3.1: decrypted whole, then the stream start bytes and blocks of
// an index, a SHA-256, a length and the data; an empty block, its hash all
// zeros, ends them. The blocks' data is gathered in place.
Payload version3(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed)
{
    if (file.size() < header.size)
        damaged("cut short in the header");
    // Version 3.1 is decrypted whole first, and only then are its blocks checked.
    Payload payload = decrypt(file.subspan(header.size), header, transformed);
    unsigned char* bytes = payload.bytes.data();
    const std::size_t start = header.streamStartBytes.size();
    // A mismatch here means damage. keyOpens() has already used these same bytes to accept the
    // key.
    if (payload.size < start || sodium_memcmp(bytes, header.streamStartBytes.data(), start) != 0)
        damaged("the content does not begin as the header says");
    std::size_t at = start;
    std::size_t gathered = 0;
    for (std::uint32_t index = 0;; ++index) {
        // Each block begins with 40 bytes: a 4-byte index, a 32-byte SHA-256 and a 4-byte length.
        if (payload.size - at < 4 + HashSize + 4)
            damaged("cut short at a block");
        // Indices must run 0, 1, 2, … in order.
        if (le32(bytes + at) != index)
            damaged("a block out of its place");
        const unsigned char* hash = bytes + at + 4;
        const std::uint32_t length = le32(hash + HashSize);
        at += 4 + HashSize + 4;
        if (length > payload.size - at)
            damaged("cut short inside a block");
        // A block of length 0 ends the list only when its hash is all zeros; any other hash there
        // counts as damage.
        if (length == 0) {
            const std::array<unsigned char, HashSize> zeros{};
            if (sodium_memcmp(hash, zeros.data(), HashSize) != 0)
                damaged("a last block with a hash");
            break;
        }
        const SecureBytes computed = sha256({bytes + at, length});
        if (sodium_memcmp(computed.data(), hash, HashSize) != 0)
            damaged("block " + std::to_string(index) + " does not match its hash");
        // Data is moved down over the block headers already read. `gathered` never exceeds `at`,
        // but the two ranges may overlap, hence memmove. Example: with 32 start bytes, the first
        // block's data begins at 72 and moves to 0.
        std::memmove(bytes + gathered, bytes + at, length);
        gathered += length;
        at += length;
    }
    if (at != payload.size)
        damaged("bytes after the last block");
    // Only the gathered data counts; the buffer's bytes past it are left as they are.
    payload.size = gathered;
    return payload;
}

} // namespace

Payload decryptPayload(std::span<const unsigned char> file, const Header& header, const SecureBytes& transformed)
{
    useGcrypt();
    // gcrypt is set up before either path opens a cipher.
    return header.major >= 4 ? version4(file, header, transformed) : version3(file, header, transformed);
}

} // namespace karvel::kdbx
