// SPDX-License-Identifier: GPL-3.0-or-later
#include "sealed_register.h"

#include <algorithm>
#include <cstring>

#include <sodium.h>

#include "register_error.h"

namespace karvel {

namespace {

// The eight bytes every register file begins with; startsLikeRegister compares a file's first
// bytes against as much of them as it has.
constexpr std::array<unsigned char, 8> Magic = {'K', 'A', 'R', 'V', 'E', 'L', 'd', 'b'};
// Each field's offset is the previous offset plus that field's size: the 16-byte salt at 28 ends
// at 44, where the 24-byte nonce begins, which ends at 68, where the length begins.
constexpr std::size_t VersionAt = 8;
constexpr std::size_t AlgorithmAt = 10;
constexpr std::size_t OpslimitAt = 12;
constexpr std::size_t MemlimitAt = 20;
constexpr std::size_t SaltAt = 28;
constexpr std::size_t NonceAt = 44;
constexpr std::size_t LengthAt = 68;
constexpr std::size_t CheckAt = 76;
constexpr std::size_t ChecksumAt = 92;
// One size serves the BLAKE2b password check, the BLAKE2b checksum and the Poly1305 tag, as the
// asserts below require.
constexpr std::size_t TagBytes = 16;
constexpr std::uint16_t Argon2id13 = crypto_pwhash_ALG_ARGON2ID13;

// These pin the layout so that an edit cannot leave fields overlapping or a gap: 44 + 24 = 68 and
// 92 + 16 = 108.
static_assert(NonceAt + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == LengthAt);
static_assert(ChecksumAt + TagBytes == SealedHeader::Size);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == TagBytes);

// Little-endian: byte i is shifted left by 8 * i, so the bytes 01 00 read as the uint16 value 1.
template <typename T>
T readLe(const unsigned char* p)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(p[i]) << (8 * i);
    return value;
}

// Low byte first, the inverse of readLe; each cast to unsigned char keeps only the low eight bits
// of the shifted value.
template <typename T>
void writeLe(unsigned char* p, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Unkeyed, over bytes 0..91, which includes the password check, so damage anywhere before the
// checksum is caught without the key.
void headerChecksum(const unsigned char* header, unsigned char* out)
{
    crypto_generichash(out, TagBytes, header, ChecksumAt, nullptr, 0);
}

// Keyed with the verifier key over bytes 0..75. With a valid checksum, a mismatch here can only
// come from a different key.
void passwordCheck(const unsigned char* header, const MasterKey& key, unsigned char* out)
{
    crypto_generichash(out, TagBytes, header, CheckAt, key.verifierKey(), MasterKey::KeyBytes);
}

} // namespace

// The save stamp is the nonce itself, in both place and size, so a fresh nonce at each save is a
// fresh stamp.
static_assert(SaveStampAt == NonceAt && std::tuple_size_v<SaveStamp> == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);

std::optional<SaveStamp> saveStampOf(std::span<const unsigned char> file)
{
    // The whole header is required, not just the 68 bytes that reach the end of the nonce.
    if (file.size() < SealedHeader::Size)
        return std::nullopt;
    SaveStamp stamp;
    std::copy_n(file.begin() + SaveStampAt, stamp.size(), stamp.begin());
    return stamp;
}

bool startsLikeRegister(std::span<const unsigned char> head)
{
    // Only the bytes present are compared: an empty head, or "KAR" from a write that stopped
    // short, still counts as a start.
    const std::size_t magicPart = std::min(head.size(), Magic.size());
    return std::equal(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(magicPart), Magic.begin());
}

SealedHeader readSealedHeader(std::span<const unsigned char> file, const std::filesystem::path& path)
{
    // Passes at most the first 108 bytes, together with the real size, so both overloads apply the
    // same checks.
    return readSealedHeader(file.first(std::min(file.size(), SealedHeader::Size)), file.size(), path);
}

SealedHeader readSealedHeader(std::span<const unsigned char> head, std::uint64_t fileSize,
                              const std::filesystem::path& path)
{
    const std::span<const unsigned char> file = head;
    // Magic is checked before size, so a cut register is reported as truncated rather than as
    // something else.
    if (fileSize == 0)
        throw RegisterFileError(FileProblem::Empty, path);
    if (!startsLikeRegister(file))
        throw RegisterFileError(FileProblem::NotARegister, path);
    // The file may be long enough while the bytes handed in are not; both count as an incomplete
    // header.
    if (fileSize < SealedHeader::Size || file.size() < SealedHeader::Size)
        throw RegisterFileError(FileProblem::Truncated, path, "header incomplete");
    if (readLe<std::uint16_t>(file.data() + VersionAt) != SealedHeader::CurrentVersion)
        throw RegisterFileError(FileProblem::UnsupportedVersion, path);

    unsigned char checksum[TagBytes];
    headerChecksum(file.data(), checksum);
    // A constant-time comparison.
    if (sodium_memcmp(checksum, file.data() + ChecksumAt, TagBytes) != 0)
        throw RegisterFileError(FileProblem::HeaderDamaged, path);

    SealedHeader header;
    header.kdf.opslimit = readLe<std::uint64_t>(file.data() + OpslimitAt);
    header.kdf.memlimit = readLe<std::uint64_t>(file.data() + MemlimitAt);
    std::memcpy(header.kdf.salt.data(), file.data() + SaltAt, header.kdf.salt.size());
    // Algorithm and limits are judged only after the checksum has passed, so a refusal concerns
    // values that were really written.
    if (readLe<std::uint16_t>(file.data() + AlgorithmAt) != Argon2id13 || !header.kdf.withinBounds())
        throw RegisterFileError(FileProblem::KdfLimitsRefused, path);

    header.sealedLength = readLe<std::uint64_t>(file.data() + LengthAt);
    // No underflow: fileSize is at least 108 past the check above.
    const std::uint64_t present = fileSize - SealedHeader::Size;
    // Fewer than 16 bytes cannot even hold the tag.
    if (header.sealedLength < TagBytes)
        throw RegisterFileError(FileProblem::HeaderDamaged, path, "sealed part too short");
    // The sealed part must fill the rest of the file exactly. A 1000-byte image seals to 1016
    // bytes in a 1124-byte file.
    if (present < header.sealedLength)
        throw RegisterFileError(FileProblem::Truncated, path);
    if (present > header.sealedLength)
        throw RegisterFileError(FileProblem::ContentDamaged, path, "bytes after the sealed part");
    return header;
}

namespace {

// Throws WrongPassword unless the key is the one the file was sealed with.
SealedHeader checkKey(std::span<const unsigned char> file, std::uint64_t fileSize, const MasterKey& key,
                      const std::filesystem::path& path)
{
    // The header is checked first, so damage is reported as a file error and never as a wrong
    // password.
    const SealedHeader header = readSealedHeader(file, fileSize, path);
    if (!(header.kdf == key.params()))
        throw WrongPassword();
    unsigned char check[TagBytes];
    passwordCheck(file.data(), key, check);
    if (sodium_memcmp(check, file.data() + CheckAt, TagBytes) != 0)
        throw WrongPassword();
    return header;
}

} // namespace

void unsealInPlace(std::span<const unsigned char, SealedHeader::Size> header, DatabaseImage& sealed,
                   const MasterKey& key, const std::filesystem::path& path)
{
    // The file size is rebuilt as header plus sealed bytes for the length checks.
    const SealedHeader fields = checkKey(header, SealedHeader::Size + sealed.size(), key, path);
    unsigned long long plainLength = 0;
    // libsodium decrypts over its input: the sealed bytes become the image.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(sealed.data(), &plainLength, nullptr, sealed.data(),
                                                   fields.sealedLength, header.data(), SealedHeader::Size,
                                                   header.data() + NonceAt, key.sealingKey())
        != 0)
        throw RegisterFileError(FileProblem::ContentDamaged, path);
    // Drops the 16 tag bytes, which lie past the plaintext in the same buffer.
    sealed.truncate(plainLength);
}

DatabaseImage unsealRegister(std::span<const unsigned char> file, const MasterKey& key,
                             const std::filesystem::path& path)
{
    const SealedHeader header = checkKey(file.first(std::min(file.size(), SealedHeader::Size)), file.size(), key, path);

    // sealedLength is at least 16, so this cannot underflow. readSealedHeader also proved the file
    // holds exactly 108 + sealedLength bytes, so the decrypt reads stay in bounds.
    DatabaseImage image(header.sealedLength - TagBytes);
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(image.data(), &plainLength, nullptr,
                                                   file.data() + SealedHeader::Size, header.sealedLength, file.data(),
                                                   SealedHeader::Size, file.data() + NonceAt, key.sealingKey())
        != 0)
        throw RegisterFileError(FileProblem::ContentDamaged, path);
    return image;
}

std::vector<unsigned char> sealRegister(std::span<const unsigned char> image, const MasterKey& key)
{
    std::vector<unsigned char> file;
    sealRegisterInto(image, key, file);
    return file;
}

void sealRegisterInto(std::span<const unsigned char> image, const MasterKey& key, std::vector<unsigned char>& file)
{
    // Header, ciphertext and tag: a 1000-byte image becomes a 1124-byte file.
    file.resize(SealedHeader::Size + image.size() + TagBytes);
    unsigned char* header = file.data();
    std::copy(Magic.begin(), Magic.end(), header);
    writeLe<std::uint16_t>(header + VersionAt, SealedHeader::CurrentVersion);
    writeLe<std::uint16_t>(header + AlgorithmAt, Argon2id13);
    writeLe<std::uint64_t>(header + OpslimitAt, key.params().opslimit);
    writeLe<std::uint64_t>(header + MemlimitAt, key.params().memlimit);
    std::memcpy(header + SaltAt, key.params().salt.data(), key.params().salt.size());
    // A fresh random nonce at every save, which other instances read back as the save stamp.
    randombytes_buf(header + NonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    writeLe<std::uint64_t>(header + LengthAt, image.size() + TagBytes);
    // The password check must come first: the checksum covers bytes 76..91, and swapping the two
    // steps would leave the checksum stale.
    passwordCheck(header, key, header + CheckAt);
    headerChecksum(header, header + ChecksumAt);

    unsigned long long sealedLength = 0;
    // Encrypts only once every header byte is final, because the whole header is the associated
    // data; any later change to it would fail authentication on unseal.
    crypto_aead_xchacha20poly1305_ietf_encrypt(file.data() + SealedHeader::Size, &sealedLength, image.data(),
                                               image.size(), header, SealedHeader::Size, nullptr, header + NonceAt,
                                               key.sealingKey());
}

} // namespace karvel
