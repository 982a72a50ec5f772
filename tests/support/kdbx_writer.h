// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// KeePass databases of version 4 made for tests, with what no real program
// writes: a content whose size or compression is out of all measure, a bad
// padding or gzip under valid HMACs, inner headers lacking a field. Written
// with libgcrypt and zlib alone, not with the reader's code, so that a
// mistake in the reader is not repeated here; AES-256 and AES-KDF (a single
// round, to be quick), and ChaCha20 for the protected values.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gcrypt.h>
#include <zlib.h>

namespace karvel::testing {

using Bytes = std::vector<unsigned char>;

struct Kdbx4Options {
    std::string password = "mot de passe";
    // A key file of 32 bytes, which every KeePass program takes as they
    // are: the key is then the key file's alone, with no password part.
    std::optional<Bytes> keyFileOnly;
    bool compressed = true;
    int compressionLevel = 9; // the smallest bombs
    // The inner header's fields: none when unset.
    std::optional<std::uint32_t> streamId = 3;
    std::optional<Bytes> streamKey = Bytes(64, 0x5C);
    std::vector<std::string> attachments; // before the XML, as version 4 keeps them
    std::uint64_t zerosAttachment = 0; // one more, of zeros, written a piece at a time
    // The content as it is before encryption (gzip when compressed), to be
    // spoiled.
    std::function<void(Bytes&)> spoil;
    // The last byte of the padding, whatever the padding is.
    std::optional<unsigned char> lastPadding;
    std::size_t blockSize = 1 << 20;
};

// What the XML is written with: each piece in turn. "[[x]]" in a piece is
// the value x protected, as the database's writer masks it.
using XmlPieces = std::function<void(const std::function<void(std::string_view)>& write)>;

namespace kdbx_writer {

inline void check(gcry_error_t error)
{
    if (error)
        throw std::runtime_error(gcry_strerror(error));
}

inline Bytes hashOf(int algorithm, std::initializer_list<std::string_view> pieces)
{
    gcry_md_hd_t md = nullptr;
    check(gcry_md_open(&md, algorithm, 0));
    for (std::string_view piece : pieces)
        gcry_md_write(md, piece.data(), piece.size());
    const unsigned char* digest = gcry_md_read(md, algorithm);
    Bytes out(digest, digest + gcry_md_get_algo_dlen(algorithm));
    gcry_md_close(md);
    return out;
}

inline std::string_view view(const Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes hmacSha256(const Bytes& key, std::initializer_list<std::string_view> pieces)
{
    gcry_md_hd_t md = nullptr;
    check(gcry_md_open(&md, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC));
    check(gcry_md_setkey(md, key.data(), key.size()));
    for (std::string_view piece : pieces)
        gcry_md_write(md, piece.data(), piece.size());
    const unsigned char* mac = gcry_md_read(md, GCRY_MD_SHA256);
    Bytes out(mac, mac + 32);
    gcry_md_close(md);
    return out;
}

inline void put(Bytes& out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void field(Bytes& out, unsigned char id, std::string_view data)
{
    out.push_back(id);
    put(out, data.size(), 4);
    out.insert(out.end(), data.begin(), data.end());
}

inline Bytes hex(std::string_view digits)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16)));
    return out;
}

// gzip written as the pieces come, never held whole.
class Gzip {
public:
    explicit Gzip(Bytes& out, int level = 9)
        : out_(out)
    {
        if (deflateInit2(&z_, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
    }
    ~Gzip() { deflateEnd(&z_); }
    Gzip(const Gzip&) = delete;
    Gzip& operator=(const Gzip&) = delete;
    void write(std::string_view piece, int flush = Z_NO_FLUSH)
    {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z_.avail_in = static_cast<uInt>(piece.size());
        std::array<unsigned char, 1 << 16> buffer{};
        do {
            z_.next_out = buffer.data();
            z_.avail_out = buffer.size();
            deflate(&z_, flush);
            out_.insert(out_.end(), buffer.begin(), buffer.end() - z_.avail_out);
        } while (z_.avail_out == 0);
    }
    void finish() { write({}, Z_FINISH); }

private:
    Bytes& out_;
    z_stream z_{};
};

} // namespace kdbx_writer

// The composite key of a password alone, as every KeePass program makes it.
inline Bytes kdbxCompositeKey(const std::string& password)
{
    using namespace kdbx_writer;
    return hashOf(GCRY_MD_SHA256, {view(hashOf(GCRY_MD_SHA256, {password}))});
}

inline Bytes writeKdbx4(const Kdbx4Options& options, const XmlPieces& xml)
{
    using namespace kdbx_writer;
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    const Bytes masterSeed(32, 0x11);
    const Bytes iv(16, 0x22);
    const Bytes kdfSeed(32, 0x33);

    // The header: AES-256, AES-KDF of one round.
    Bytes header = {0x03, 0xD9, 0xA2, 0x9A, 0x67, 0xFB, 0x4B, 0xB5, 0x00, 0x00, 0x04, 0x00};
    field(header, 2, view(hex("31c1f2e6bf714350be5805216afc5aff")));
    Bytes compression;
    put(compression, options.compressed ? 1 : 0, 4);
    field(header, 3, view(compression));
    field(header, 4, view(masterSeed));
    field(header, 7, view(iv));
    Bytes kdf = {0x00, 0x01};
    const auto entry = [&kdf](unsigned char type, std::string_view name, std::string_view value) {
        kdf.push_back(type);
        put(kdf, name.size(), 4);
        kdf.insert(kdf.end(), name.begin(), name.end());
        put(kdf, value.size(), 4);
        kdf.insert(kdf.end(), value.begin(), value.end());
    };
    entry(0x42, "$UUID", view(hex("c9d9f39a628a4460bf740d08c18a4fea")));
    Bytes rounds;
    put(rounds, 1, 8);
    entry(0x05, "R", view(rounds));
    entry(0x42, "S", view(kdfSeed));
    kdf.push_back(0);
    field(header, 11, view(kdf));
    field(header, 0, "\r\n\r\n");

    // The key: one round of AES-256 over each half of the composite key.
    Bytes transformed = options.keyFileOnly ? hashOf(GCRY_MD_SHA256, {view(*options.keyFileOnly)})
                                            : kdbxCompositeKey(options.password);
    gcry_cipher_hd_t aes = nullptr;
    check(gcry_cipher_open(&aes, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB, 0));
    check(gcry_cipher_setkey(aes, kdfSeed.data(), kdfSeed.size()));
    check(gcry_cipher_encrypt(aes, transformed.data(), transformed.size(), nullptr, 0));
    gcry_cipher_close(aes);
    transformed = hashOf(GCRY_MD_SHA256, {view(transformed)});
    const Bytes hmacBase = hashOf(GCRY_MD_SHA512, {view(masterSeed), view(transformed), std::string_view("\x01", 1)});
    const auto blockKey = [&hmacBase](std::uint64_t index) {
        Bytes counter;
        put(counter, index, 8);
        return hashOf(GCRY_MD_SHA512, {view(counter), view(hmacBase)});
    };

    // The content: the inner header, then the XML, its protected values
    // masked with ChaCha20 in the order they come.
    Bytes plain;
    Gzip gzip(plain, options.compressionLevel);
    const auto write = [&](std::string_view piece) {
        if (options.compressed)
            gzip.write(piece);
        else
            plain.insert(plain.end(), piece.begin(), piece.end());
    };
    Bytes inner;
    if (options.streamId) {
        Bytes id;
        put(id, *options.streamId, 4);
        field(inner, 1, view(id));
    }
    if (options.streamKey)
        field(inner, 2, view(*options.streamKey));
    for (const std::string& attachment : options.attachments)
        field(inner, 3, "\x01" + attachment);
    write(view(inner));
    if (options.zerosAttachment > 0) {
        Bytes start = {3};
        put(start, options.zerosAttachment + 1, 4);
        start.push_back(0x01);
        write(view(start));
        const std::string zeros(1 << 20, '\0');
        for (std::uint64_t left = options.zerosAttachment; left > 0;) {
            const std::size_t size = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
            write(std::string_view(zeros).substr(0, size));
            left -= size;
        }
    }
    Bytes end;
    field(end, 0, {});
    write(view(end));

    const Bytes streamKey = hashOf(GCRY_MD_SHA512, {view(options.streamKey.value_or(Bytes()))});
    gcry_cipher_hd_t stream = nullptr;
    check(gcry_cipher_open(&stream, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_STREAM, 0));
    check(gcry_cipher_setkey(stream, streamKey.data(), 32));
    check(gcry_cipher_setiv(stream, streamKey.data() + 32, 12));
    xml([&](std::string_view piece) {
        for (;;) {
            const std::size_t open = piece.find("[[");
            if (open == std::string_view::npos)
                break;
            const std::size_t close = piece.find("]]", open);
            write(piece.substr(0, open));
            std::string value(piece.substr(open + 2, close - open - 2));
            check(gcry_cipher_encrypt(stream, value.data(), value.size(), nullptr, 0));
            std::string base64;
            static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (std::size_t i = 0; i < value.size(); i += 3) {
                std::uint32_t n = static_cast<unsigned char>(value[i]) << 16;
                if (i + 1 < value.size())
                    n |= static_cast<unsigned char>(value[i + 1]) << 8;
                if (i + 2 < value.size())
                    n |= static_cast<unsigned char>(value[i + 2]);
                base64 += digits[(n >> 18) & 63];
                base64 += digits[(n >> 12) & 63];
                base64 += i + 1 < value.size() ? digits[(n >> 6) & 63] : '=';
                base64 += i + 2 < value.size() ? digits[n & 63] : '=';
            }
            write(base64);
            piece.remove_prefix(close + 2);
        }
        write(piece);
    });
    gcry_cipher_close(stream);
    if (options.compressed)
        gzip.finish();
    if (options.spoil)
        options.spoil(plain);

    // AES-256-CBC, padded as PKCS#7 says (or not).
    const std::size_t pad = 16 - plain.size() % 16;
    plain.insert(plain.end(), pad, static_cast<unsigned char>(pad));
    plain.back() = options.lastPadding.value_or(plain.back());
    const Bytes key = hashOf(GCRY_MD_SHA256, {view(masterSeed), view(transformed)});
    gcry_cipher_hd_t cbc = nullptr;
    check(gcry_cipher_open(&cbc, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC, 0));
    check(gcry_cipher_setkey(cbc, key.data(), key.size()));
    check(gcry_cipher_setiv(cbc, iv.data(), iv.size()));
    check(gcry_cipher_encrypt(cbc, plain.data(), plain.size(), nullptr, 0));
    gcry_cipher_close(cbc);

    // The file: the header, its hash and HMAC, then the blocks.
    Bytes file = header;
    const Bytes headerHash = hashOf(GCRY_MD_SHA256, {view(header)});
    file.insert(file.end(), headerHash.begin(), headerHash.end());
    const Bytes headerMac = hmacSha256(blockKey(~std::uint64_t{0}), {view(header)});
    file.insert(file.end(), headerMac.begin(), headerMac.end());
    std::uint64_t index = 0;
    for (std::size_t at = 0;; ++index) {
        const std::size_t size = std::min(options.blockSize, plain.size() - at);
        const std::string_view data = view(plain).substr(at, size);
        Bytes counter;
        put(counter, index, 8);
        Bytes length;
        put(length, size, 4);
        const Bytes mac = hmacSha256(blockKey(index), {view(counter), view(length), data});
        file.insert(file.end(), mac.begin(), mac.end());
        file.insert(file.end(), length.begin(), length.end());
        file.insert(file.end(), data.begin(), data.end());
        at += size;
        if (size == 0)
            break;
    }
    return file;
}

inline Bytes writeKdbx4(const Kdbx4Options& options, std::string_view xml)
{
    return writeKdbx4(options, [xml](const auto& write) { write(xml); });
}

} // namespace karvel::testing
