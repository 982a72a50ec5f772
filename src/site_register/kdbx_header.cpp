// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_header.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace karvel::kdbx {

namespace {

// A header field or a whole header beyond this is no database's: KeePass's
// own fields are a few dozen bytes, its public custom data a few hundred.
constexpr std::size_t LargestHeader = 1 << 20;

// Turns 32 hex digits into 16 bytes, two digits a byte with the first as the high half: "a5" gives
// 10*16+5 = 165.
constexpr Uuid uuidOf(const char (&hex)[33])
{
    Uuid uuid{};
    // Anything above '9' is taken as a lowercase letter, as every constant below is written.
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i < uuid.size(); ++i)
        uuid[i] = static_cast<unsigned char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    return uuid;
}

// Each is compared whole against a 16-byte header field. Both AES-KDF identifiers are accepted
// when read, but uuidOf(KdfKind) gives only the version 4 one.
constexpr Uuid Aes256Uuid = uuidOf("31c1f2e6bf714350be5805216afc5aff");
constexpr Uuid ChaCha20Uuid = uuidOf("d6038a2b8b6f4cb5a524339a31dbb59a");
constexpr Uuid TwofishUuid = uuidOf("ad68f29f576f4bb9a36ad47af965346c");
constexpr Uuid AesKdfUuid = uuidOf("c9d9f39a628a4460bf740d08c18a4fea");
constexpr Uuid AesKdfKdbx4Uuid = uuidOf("7c02bb8279a74ac0927d114a00648238");
constexpr Uuid Argon2dUuid = uuidOf("ef636ddf8c29444b91f7a9a403e30a0c");
constexpr Uuid Argon2idUuid = uuidOf("9e298b1956db4773b23dfc3ec6f0a1e6");

[[noreturn]] void damaged(const std::string& what)
{
    throw KdbxError(KdbxError::Problem::Damaged, what);
}

// Little-endian reads from a span, each checked against its end.
class Reader {
public:
    explicit Reader(std::span<const unsigned char> bytes)
        : bytes_(bytes)
    {
    }
    // Written as a subtraction because at_ never passes the size, so a huge count from the file
    // cannot overflow at_ + count. The span returned points into the file; nothing is copied.
    std::span<const unsigned char> take(std::size_t count, const char* what)
    {
        if (count > bytes_.size() - at_)
            damaged(std::string("cut short in ") + what);
        const auto taken = bytes_.subspan(at_, count);
        at_ += count;
        return taken;
    }
    // Bytes are folded from last to first, so the first ends up least significant: 01 02 as a
    // uint16 gives (2 << 8) | 1 = 513.
    template <typename Number>
    Number number(const char* what)
    {
        const auto bytes = take(sizeof(Number), what);
        Number value = 0;
        for (std::size_t i = sizeof(Number); i-- > 0;)
            value = static_cast<Number>((value << 8) | bytes[i]);
        return value;
    }
    std::size_t at() const noexcept { return at_; }
    bool done() const noexcept { return at_ == bytes_.size(); }

private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

// Unlike Reader, which needs only enough bytes, the field must be exactly the number's size: a
// 4-byte rounds field is refused, not read as 8.
template <typename Number>
Number numberIn(std::span<const unsigned char> bytes, const char* what)
{
    if (bytes.size() != sizeof(Number))
        damaged(std::string("wrong size of ") + what);
    return Reader(bytes).number<Number>(what);
}

Uuid uuidIn(std::span<const unsigned char> bytes, const char* what)
{
    if (bytes.size() != Uuid{}.size())
        damaged(std::string("wrong size of ") + what);
    Uuid uuid{};
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    return uuid;
}

// An identifier of the right size but unlisted throws UnknownCipher, not Damaged.
Cipher cipherOf(std::span<const unsigned char> field)
{
    const Uuid uuid = uuidIn(field, "the cipher");
    if (uuid == Aes256Uuid)
        return Cipher::Aes256;
    if (uuid == ChaCha20Uuid)
        return Cipher::ChaCha20;
    if (uuid == TwofishUuid)
        return Cipher::Twofish;
    throw KdbxError(KdbxError::Problem::UnknownCipher, "an unknown cipher");
}

// Version 4's key-derivation parameters: a typed dictionary.
KdfSettings kdfOf(std::span<const unsigned char> field)
{
    Reader in(field);
    // Only the high byte, the major version, must be 1: 0x0100 and 0x0101 pass, 0x0200 does not.
    if ((in.number<std::uint16_t>("the dictionary's version") & 0xFF00) != 0x0100)
        damaged("a dictionary of another version");
    std::optional<Uuid> uuid;
    KdfSettings kdf;
    for (;;) {
        // The type byte only ends the dictionary when 0; otherwise a value is read by its name
        // alone, whatever type it claims.
        const auto type = in.number<std::uint8_t>("the dictionary");
        if (type == 0)
            break;
        const auto nameSize = in.number<std::uint32_t>("the dictionary");
        const auto nameBytes = in.take(nameSize, "the dictionary");
        const std::string_view name(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size());
        // The value's length is read before take() runs, and take() refuses any name or value
        // longer than what is left of the field.
        const auto value = in.take(in.number<std::uint32_t>("the dictionary"), "the dictionary");
        // A name that comes twice keeps its last value.
        if (name == "$UUID")
            uuid = uuidIn(value, "the key derivation");
        else if (name == "S")
            kdf.seed.assign(value.begin(), value.end());
        else if (name == "R")
            kdf.rounds = numberIn<std::uint64_t>(value, "the rounds");
        else if (name == "I")
            kdf.iterations = numberIn<std::uint64_t>(value, "the iterations");
        else if (name == "M")
            kdf.memory = numberIn<std::uint64_t>(value, "the memory");
        else if (name == "P")
            kdf.parallelism = numberIn<std::uint32_t>(value, "the parallelism");
        else if (name == "V")
            kdf.version = numberIn<std::uint32_t>(value, "the version");
        // Anything else (a secret key, associated data) no KeePass writes.
    }
    // The seed is not required here; readHeader() refuses an empty one.
    if (!uuid)
        damaged("a key derivation without its identifier");
    if (*uuid == AesKdfUuid || *uuid == AesKdfKdbx4Uuid)
        kdf.kind = KdfKind::AesKdf;
    else if (*uuid == Argon2dUuid)
        kdf.kind = KdfKind::Argon2d;
    else if (*uuid == Argon2idUuid)
        kdf.kind = KdfKind::Argon2id;
    else
        throw KdbxError(KdbxError::Problem::UnknownKdf, "an unknown key derivation");
    return kdf;
}

} // namespace

Uuid uuidOf(Cipher cipher)
{
    switch (cipher) {
    case Cipher::Aes256: return Aes256Uuid;
    case Cipher::ChaCha20: return ChaCha20Uuid;
    case Cipher::Twofish: return TwofishUuid;
    }
    throw KdbxError(KdbxError::Problem::UnknownCipher, "an unknown cipher");
}

// AES-KDF gives the version 4 identifier, so the other AES-KDF identifier does not come back from
// here.
Uuid uuidOf(KdfKind kdf)
{
    switch (kdf) {
    case KdfKind::AesKdf: return AesKdfKdbx4Uuid;
    case KdfKind::Argon2d: return Argon2dUuid;
    case KdfKind::Argon2id: return Argon2idUuid;
    }
    throw KdbxError(KdbxError::Problem::UnknownKdf, "an unknown key derivation");
}

// Fewer than 8 bytes is simply not a database; the second number is read only when the first
// matches.
bool isKdbx(std::span<const unsigned char> file)
{
    if (file.size() < 8)
        return false;
    Reader in(file);
    return in.number<std::uint32_t>("the signature") == Signature1
           && in.number<std::uint32_t>("the signature") == Signature2;
}

Header readHeader(std::span<const unsigned char> file)
{
    if (!isKdbx(file))
        throw KdbxError(KdbxError::Problem::NotKdbx, "no KeePass 2 signature");
    // Only the first MiB is searched: a header whose end field lies beyond it fails as cut short.
    Reader in(file.first(std::min(file.size(), LargestHeader)));
    // Already checked by isKdbx(); passed so that the version follows.
    in.take(8, "the signature");
    Header header;
    // The minor version comes before the major in the file.
    header.minor = in.number<std::uint16_t>("the version");
    header.major = in.number<std::uint16_t>("the version");
    if (header.major != 3 && header.major != 4)
        throw KdbxError(KdbxError::Problem::UnsupportedVersion, "format version " + std::to_string(header.major));
    const bool four = header.major == 4;
    bool cipherSeen = false;
    bool kdfSeen = false;
    for (;;) {
        const auto id = in.number<std::uint8_t>("a header field");
        // Version 4 field lengths take 32 bits, version 3 lengths 16.
        const std::size_t size
            = four ? in.number<std::uint32_t>("a header field") : in.number<std::uint16_t>("a header field");
        // The end field's data is taken too, before its id stops the loop, so header.size covers
        // it.
        const auto field = in.take(size, "a header field");
        if (id == 0)
            break;
        switch (id) {
        case 2:
            header.cipher = cipherOf(field);
            cipherSeen = true;
            break;
        // Any nonzero value counts as compressed.
        case 3: header.compressed = numberIn<std::uint32_t>(field, "the compression") != 0; break;
        case 4: header.masterSeed.assign(field.begin(), field.end()); break;
        // Version 3 keeps the key derivation's seed and rounds in fields 5 and 6; version 4
        // ignores them and uses field 11's dictionary.
        case 5:
            if (!four) {
                header.kdf.seed.assign(field.begin(), field.end());
                kdfSeen = true;
            }
            break;
        case 6:
            if (!four)
                header.kdf.rounds = numberIn<std::uint64_t>(field, "the rounds");
            break;
        case 7: header.encryptionIv.assign(field.begin(), field.end()); break;
        case 8: header.protectedStreamKey.assign(field.begin(), field.end()); break;
        case 9: header.streamStartBytes.assign(field.begin(), field.end()); break;
        case 10: header.innerRandomStream = numberIn<std::uint32_t>(field, "the inner stream"); break;
        case 11:
            if (four) {
                header.kdf = kdfOf(field);
                kdfSeen = true;
            }
            break;
        // A field that comes twice replaces the earlier one, as for the cases above.
        default: break; // a comment, public custom data: nothing KARVEL needs
        }
    }
    // The IV's size is not checked here but where the content cipher is set up.
    if (!cipherSeen || !kdfSeen || header.masterSeed.size() != 32 || header.encryptionIv.empty()
        || header.kdf.seed.empty())
        damaged("a header without all its fields");
    if (!four && (header.streamStartBytes.size() != 32 || header.protectedStreamKey.empty()))
        damaged("a version 3 header without its stream's fields");
    // The offset just past the end field: for version 3, 8 signature bytes, 4 version bytes, every
    // field's 3-byte prefix and data, the end field included.
    header.size = in.at();
    return header;
}

} // namespace karvel::kdbx
