// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_writer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <optional>
#include <string_view>

#include <sodium.h>
#include <zlib.h>

#include <QIODevice>

#include "kdbx_gcrypt.h"
#include "kdbx_inner_stream.h"
#include "kdbx_key.h"
#include "kdbx_open.h"
#include "keepass_xml.h"
#include "site_export.h"
#include "site_table.h"

namespace karvel::kdbx {

namespace {

using Bytes = std::vector<unsigned char>;

// The size of both the master seed and the Argon2 seed, each drawn at random for every file.
constexpr std::size_t SeedSize = 32;
// The ciphertext is cut into HMAC blocks of 1 MiB; only the last one may be shorter.
constexpr std::size_t BlockSize = std::size_t{1} << 20;
constexpr std::size_t CbcBlock = 16;
// The inner stream id written into the inner header and passed to InnerStream, which reads 3 as
// ChaCha20.
constexpr std::uint32_t ChaCha20Stream = 3;
// The inner stream's key: 64 random bytes, which InnerStream hashes into a key and a nonce.
constexpr std::size_t StreamKeySize = 64;

void put(Bytes& out, std::uint64_t value, int size)
{
    // Little-endian, lowest byte first. Example: put(out, 0x0102, 4) appends 02 01 00 00.
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putBytes(Bytes& out, std::span<const unsigned char> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A header field: its type, its size on 4 bytes, its data.
void field(Bytes& out, unsigned char type, std::span<const unsigned char> data)
{
    out.push_back(type);
    put(out, data.size(), 4);
    putBytes(out, data);
}

Bytes randomBytes(std::size_t size)
{
    initialiseSodium();
    Bytes bytes(size);
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

// Argon2's parameters as a typed dictionary (version 1.0): byte arrays
// (0x42), 32-bit (0x04) and 64-bit (0x05) numbers.
Bytes kdfDictionary(const KdfSettings& kdf)
{
    // Two version bytes come before the entries, and a zero byte after them ends the dictionary.
    Bytes out = {0x00, 0x01};
    // An entry is its type, the name's length on 4 bytes, the name, the value's length on 4 bytes,
    // then the value.
    const auto entry = [&out](unsigned char type, std::string_view name, std::span<const unsigned char> value) {
        out.push_back(type);
        put(out, name.size(), 4);
        out.insert(out.end(), name.begin(), name.end());
        put(out, value.size(), 4);
        putBytes(out, value);
    };
    // A number laid out little-endian in the given width, as an entry's value.
    const auto number = [](std::uint64_t value, int size) {
        Bytes bytes;
        put(bytes, value, size);
        return bytes;
    };
    entry(0x42, "$UUID", uuidOf(kdf.kind));
    entry(0x42, "S", kdf.seed);
    entry(0x04, "P", number(kdf.parallelism, 4));
    entry(0x05, "M", number(kdf.memory, 8));
    entry(0x05, "I", number(kdf.iterations, 8));
    entry(0x04, "V", number(kdf.version, 4));
    out.push_back(0);
    return out;
}

Bytes headerBytes(const Header& header)
{
    Bytes out;
    // Two 4-byte signatures, then the minor and major versions on 2 bytes each, then the fields.
    // The field of type 0 ends them.
    put(out, Signature1, 4);
    put(out, Signature2, 4);
    put(out, header.minor, 2);
    put(out, header.major, 2);
    field(out, 2, uuidOf(header.cipher));
    // Always these 4 bytes, whatever header.compressed holds; SealedContent always writes gzip.
    const Bytes gzip = {1, 0, 0, 0};
    field(out, 3, gzip);
    field(out, 4, header.masterSeed);
    field(out, 7, header.encryptionIv);
    field(out, 11, kdfDictionary(header.kdf));
    const Bytes end = {'\r', '\n', '\r', '\n'};
    field(out, 0, end);
    return out;
}

// zlib's window and buffers hold the content in clear: in libsodium's
// memory, wiped when zlib frees it.
voidpf sodiumAlloc(voidpf, uInt items, uInt size)
{
    // sodium_allocarray refuses a product items × size that overflows, and zlib treats the null it
    // returns as a memory error.
    return sodium_allocarray(items, size);
}

void sodiumFree(voidpf, voidpf address)
{
    sodium_free(address);
}

// The content as it is written (inner header, then XML): compressed, then
// encrypted a buffer at a time, so that its clear bytes never lie in memory
// that is not wiped. Only the ciphertext grows.
class SealedContent final : public QIODevice {
public:
    // Data flows from put() into pending_, then through deflate into buffer_, then through seal()
    // into ciphertext_. Both buffers are Room bytes of SecureBytes.
    SealedContent(const Header& header, const SecureBytes& transformed)
        : cipher_(contentCipher(header, transformed))
        , padded_(header.cipher != Cipher::ChaCha20)
        , buffer_(Room)
        , pending_(Room)
    {
        zlib_.zalloc = sodiumAlloc;
        zlib_.zfree = sodiumFree;
        // 16 + the largest window: a gzip wrapper, as the header says.
        const int started
            = deflateInit2(&zlib_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // zlib allocates through sodiumAlloc, so running out of memory is reported as bad_alloc;
        // any other failure is zlib's own.
        if (started == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (started != Z_OK)
            throw KdbxError(KdbxError::Problem::Damaged, "zlib cannot start");
        // All compressed output goes into buffer_, which seal() encrypts in place each time it
        // fills.
        zlib_.next_out = buffer_.data();
        zlib_.avail_out = Room;
        // Unbuffered, so each write reaches writeData() at once rather than being copied into a
        // buffer of QIODevice's own.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // deflateEnd frees zlib's memory through sodiumFree, which wipes it.
    ~SealedContent() override { deflateEnd(&zlib_); }
    SealedContent(const SealedContent&) = delete;
    SealedContent& operator=(const SealedContent&) = delete;

    // Gathered first: the XML writer hands on one token at a time, and zlib
    // called for each of them took most of the writing.
    void put(std::span<const unsigned char> bytes)
    {
        while (!bytes.empty()) {
            // Example: 100 KiB put into an empty pending_ fills it to 64 KiB, compresses that, and
            // leaves 36 KiB waiting.
            const std::size_t piece = std::min(bytes.size(), Room - pendingSize_);
            std::copy_n(bytes.data(), piece, pending_.data() + pendingSize_);
            pendingSize_ += piece;
            bytes = bytes.subspan(piece);
            if (pendingSize_ == Room) {
                deflateFrom({pending_.data(), pendingSize_}, Z_NO_FLUSH);
                pendingSize_ = 0;
            }
        }
    }

    // The ciphertext, once the content is whole: what is left compressed,
    // padded for a block cipher (PKCS#7), and encrypted.
    Bytes finish()
    {
        // Z_FINISH compresses whatever is pending and ends the gzip stream. Only the bytes still
        // in buffer_ are left to seal.
        deflateFrom({pending_.data(), pendingSize_}, Z_FINISH);
        pendingSize_ = 0;
        std::size_t size = Room - zlib_.avail_out;
        if (padded_) {
            // The buffer is sealed whenever full and Room is a multiple of
            // the block: a whole block of padding still fits.
            const std::size_t pad = CbcBlock - size % CbcBlock;
            // Example: 1000 bytes left get 8 bytes of value 8, 1008 in all; 1024 bytes left get a
            // full block of 16.
            std::fill_n(buffer_.data() + size, pad, static_cast<unsigned char>(pad));
            size += pad;
        }
        seal(size);
        // ciphertext_ is moved out, so the finished content is handed over once.
        return std::move(ciphertext_);
    }

    bool isSequential() const override { return true; }

protected:
    // Write-only: every read fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // QXmlStreamWriter cannot carry an exception: a failure is kept and
        // rethrown once the XML is written.
        try {
            put({reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(size)});
            return size;
        } catch (...) {
            // The exception is kept, and -1 tells the XML writer that the device failed.
            failure_ = std::current_exception();
            return -1;
        }
    }

public:
    void rethrowFailure() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t Room = std::size_t{64} << 10; // a multiple of CbcBlock

    void deflateFrom(std::span<const unsigned char> bytes, int flush)
    {
        // zlib does not write to its input.
        zlib_.next_in = const_cast<unsigned char*>(bytes.data());
        // avail_in is a uInt, so input beyond UINT_MAX bytes is fed in pieces; zlib advances
        // next_in itself between them.
        std::size_t left = bytes.size();
        for (;;) {
            const auto piece = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
            zlib_.avail_in = piece;
            left -= piece;
            // Only the last piece carries the caller's flush, so Z_FINISH is given only once all
            // the input has been given.
            const int now = left == 0 ? flush : Z_NO_FLUSH;
            int result = Z_OK;
            do {
                result = deflate(&zlib_, now);
                if (result == Z_STREAM_ERROR)
                    throw KdbxError(KdbxError::Problem::Damaged, "zlib failed");
                // A full output buffer is encrypted, appended and reused. Because Room is a
                // multiple of 16, every piece sealed here is whole cipher blocks.
                if (zlib_.avail_out == 0) {
                    seal(Room);
                    zlib_.next_out = buffer_.data();
                    zlib_.avail_out = Room;
                }
            } while (zlib_.avail_in > 0 || (now == Z_FINISH && result != Z_STREAM_END));
            if (left == 0)
                return;
        }
    }

    void seal(std::size_t size)
    {
        if (size == 0)
            return;
        // Encrypted in place. The cipher handle carries its state from one call to the next, so
        // the sealed pieces form one ciphertext.
        checkGcrypt(gcry_cipher_encrypt(cipher_.get(), buffer_.data(), size, nullptr, 0), "the content");
        ciphertext_.insert(ciphertext_.end(), buffer_.data(), buffer_.data() + size);
    }

    CipherHandle cipher_;
    bool padded_;
    SecureBytes buffer_;
    // The clear content not yet compressed.
    SecureBytes pending_;
    std::size_t pendingSize_ = 0;
    z_stream zlib_{};
    Bytes ciphertext_;
    std::exception_ptr failure_;
};

// Masks protected values for the XML writer with a ChaCha20 inner stream keyed by the same bytes
// the inner header carries.
class Masking final : public ValueMasking {
public:
    explicit Masking(std::span<const unsigned char> key)
        : stream_(ChaCha20Stream, key)
    {
    }
    // A XOR with the stream: masking and unmasking are one.
    void mask(std::span<unsigned char> value) override { stream_.unmask(value); }

private:
    InnerStream stream_;
};

void appendBlock(Bytes& file, const Header& header, const SecureBytes& transformed, std::uint64_t index,
                 std::span<const unsigned char> data)
{
    // The index and length are authenticated together, but only the length is written; the reader
    // derives the index from the block's position.
    Bytes counterAndLength;
    put(counterAndLength, index, 8);
    put(counterAndLength, data.size(), 4);
    const SecureBytes key = blockHmacKey(header, transformed, index);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, counterAndLength.data(), counterAndLength.size());
    crypto_auth_hmacsha256_update(&state, data.data(), data.size());
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256_final(&state, mac.data());
    sodium_memzero(&state, sizeof state);
    putBytes(file, mac);
    // Skips the 8 index bytes, writing only the 4 length bytes after the HMAC.
    file.insert(file.end(), counterAndLength.begin() + 8, counterAndLength.end());
    putBytes(file, data);
}

std::vector<unsigned char> write(const RecordWalk& records, const SecureBytes& password,
                                 const KdbxWriteSettings& settings)
{
    useGcrypt();
    Header header;
    header.major = 4;
    header.cipher = settings.cipher;
    header.compressed = true;
    header.masterSeed = randomBytes(SeedSize);
    // ChaCha20 takes a 12-byte nonce; the other ciphers take a 16-byte IV.
    header.encryptionIv = randomBytes(settings.cipher == Cipher::ChaCha20 ? 12 : CbcBlock);
    header.kdf.kind = KdfKind::Argon2id;
    header.kdf.seed = randomBytes(SeedSize);
    header.kdf.iterations = settings.argon2Iterations;
    header.kdf.memory = settings.argon2Memory;
    header.kdf.parallelism = settings.argon2Lanes;
    // The one Argon2 version checkKdf() accepts.
    header.kdf.version = 0x13;
    // headerBytes() does not read header.size, so the size is set from its result afterwards.
    // keyOpens() and the readers use it to find where the content starts.
    const Bytes headerPart = headerBytes(header);
    header.size = headerPart.size();

    // compositeKey() takes optional parts, so the password is copied into one and no key file is
    // given. An empty password still counts as a part.
    std::optional<SecureBytes> passwordPart(SecureBytes(password.size()));
    std::copy_n(password.data(), password.size(), passwordPart->data());
    // Uses the default KdfLimits, so settings beyond them throw KdfRefused before anything is
    // written.
    const SecureBytes transformed = transformedKey(header.kdf, compositeKey(passwordPart, std::nullopt));
    SealedContent content(header, transformed);
    SecureBytes streamKey(StreamKeySize);
    randombytes_buf(streamKey.data(), streamKey.size());
    Bytes inner;
    Bytes id;
    // Inner header field 1: the stream id on 4 bytes.
    put(id, ChaCha20Stream, 4);
    field(inner, 1, id);
    content.put(inner);
    inner.clear();
    // Field 2 is written by hand. Its type and length go through `inner`, but the key goes
    // straight from SecureBytes into the content and is never copied into that plain vector.
    inner.push_back(2);
    put(inner, streamKey.size(), 4);
    content.put(inner);
    content.put({streamKey.data(), streamKey.size()});
    inner.clear();
    // A field of type 0 with no data ends the inner header.
    field(inner, 0, {});
    content.put(inner);
    // Keyed with the same 64 bytes as the inner header, so a reader's stream produces the same
    // keystream.
    Masking masking({streamKey.data(), streamKey.size()});
    try {
        // The inner header is already in the content, ahead of the XML, and protected values are
        // masked as they are written.
        writeKeePassXml(content, records, &masking);
    } catch (const ExportError&) {
        content.rethrowFailure(); // what stopped the XML comes first
        throw;
    }
    // The compressed, padded and encrypted content; nothing goes into `file` until it is complete.
    const Bytes ciphertext = content.finish();

    Bytes file = headerPart;
    // After the header come its SHA-256 and its HMAC keyed for the last index, the layout
    // keyOpens() checks.
    const SecureBytes headerHash = sha256(headerPart);
    putBytes(file, {headerHash.data(), headerHash.size()});
    crypto_auth_hmacsha256_state state;
    const SecureBytes headerKey = blockHmacKey(header, transformed, ~std::uint64_t{0});
    crypto_auth_hmacsha256_init(&state, headerKey.data(), headerKey.size());
    crypto_auth_hmacsha256_update(&state, headerPart.data(), headerPart.size());
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256_final(&state, mac.data());
    sodium_memzero(&state, sizeof state);
    putBytes(file, mac);
    // Example: 2.5 MiB of ciphertext gives blocks 0 and 1 of 1 MiB and block 2 of 0.5 MiB, then
    // the empty block 3.
    std::uint64_t index = 0;
    for (std::size_t at = 0; at < ciphertext.size(); at += BlockSize, ++index)
        appendBlock(file, header, transformed, index,
                    std::span(ciphertext).subspan(at, std::min(BlockSize, ciphertext.size() - at)));
    appendBlock(file, header, transformed, index, {}); // the empty block that ends them
    return file;
}

} // namespace

std::vector<unsigned char> writeKdbx(std::span<const SiteRecord> records, const SecureBytes& password,
                                     const KdbxWriteSettings& settings)
{
    // Both overloads hand the same writer a visitor over their records. The span is captured by
    // value.
    return write(
        [records](const auto& visit) {
            for (const SiteRecord& record : records)
                visit(record);
        },
        password, settings);
}

std::vector<unsigned char> writeKdbx(const SiteTable& table, const SecureBytes& password,
                                     const KdbxWriteSettings& settings)
{
    // The table is captured by reference and walked with its own visitRecords().
    return write([&table](const auto& visit) { table.visitRecords(visit); }, password, settings);
}

} // namespace karvel::kdbx
