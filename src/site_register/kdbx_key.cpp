// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_key.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QByteArray>
#include <QXmlStreamReader>
#include <sodium.h>

#include "kdbx_header.h"
#include "platform/file_io.h"

namespace karvel::kdbx {

namespace {

// The size of a version 2.0 key, of a key file taken raw, of the key from a 64-digit hexadecimal
// file, and of every SHA-256 here.
constexpr std::size_t KeySize = crypto_hash_sha256_BYTES;

[[noreturn]] void badKeyFile(const std::string& why)
{
    throw KdbxError(KdbxError::Problem::BadKeyFile, why);
}

// Hexadecimal digits into bytes; none unless every character is one (or a
// blank, where `blanks` allows them).
std::optional<SecureBytes> fromHex(std::span<const unsigned char> text, bool blanks)
{
    // At most one byte per two characters. Blanks only lower the count of digits, so the buffer is
    // large enough for any text that parses.
    SecureBytes bytes(text.size() / 2);
    std::size_t length = 0;
    const char* end = nullptr;
    const char* const hex = reinterpret_cast<const char*>(text.data());
    // sodium_hex2bin stops at the first character it cannot take, and `end` must reach the text's
    // end. Example: "0a 1b" with blanks gives 2 bytes; without blanks, parsing stops at the space
    // and the result is none.
    if (sodium_hex2bin(bytes.data(), bytes.size(), hex, text.size(), blanks ? " \t\r\n" : nullptr, &length, &end) != 0
        || end != hex + text.size())
        return std::nullopt;
    // Copied at the parsed length, since blanks leave `length` below the buffer's size.
    SecureBytes whole(length);
    std::copy_n(bytes.data(), length, whole.data());
    return whole;
}

// The key of an XML key file; none when the file is no XML key file at all.
std::optional<SecureBytes> xmlKey(std::span<const unsigned char> file)
{
    QXmlStreamReader xml(
        QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size())));
    // A file whose first element is not KeyFile, including one that is no XML at all, is left to
    // the other kinds of key file in keyFileKey().
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("KeyFile"))
        return std::nullopt;
    QString version;
    QByteArray data;
    QString hash;
    // Reads the whole document. A later Version or Data element replaces an earlier one, and Hash
    // is always taken from the same Data element as the key.
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("Version")) {
            version = xml.readElementText();
        } else if (xml.name() == QLatin1String("Data")) {
            hash = xml.attributes().value(QLatin1String("Hash")).toString();
            data = xml.readElementText().toLatin1();
        }
    }
    // A malformed document counts as no XML key file rather than a bad one, so it falls through to
    // the other kinds in keyFileKey().
    if (xml.hasError())
        return std::nullopt;
    const std::span<const unsigned char> text(reinterpret_cast<const unsigned char*>(data.constData()),
                                              static_cast<std::size_t>(data.size()));
    std::optional<SecureBytes> key;
    if (version.startsWith(QLatin1String("1."))) {
        const QByteArray decoded = QByteArray::fromBase64(data, QByteArray::AbortOnBase64DecodingErrors);
        // An empty decode covers both invalid base64 and an empty Data element. Otherwise a
        // version 1.0 key may have any length.
        if (decoded.isEmpty())
            badKeyFile("a version 1.0 key file whose key is not base64");
        key = SecureBytes::copyOf(std::string_view(decoded.constData(), static_cast<std::size_t>(decoded.size())));
    } else if (version.startsWith(QLatin1String("2."))) {
        key = fromHex(text, true);
        if (!key || key->size() != KeySize)
            badKeyFile("a version 2.0 key file whose key is not 32 bytes in hexadecimal");
        // The Hash attribute must be exactly 8 hexadecimal digits, with no blanks. They must equal
        // the first 4 bytes of the key's SHA-256.
        const SecureBytes check = sha256({key->data(), key->size()});
        const QByteArray hashText = hash.toLatin1();
        const std::optional<SecureBytes> expected = fromHex(
            {reinterpret_cast<const unsigned char*>(hashText.constData()), static_cast<std::size_t>(hashText.size())},
            false);
        if (!expected || expected->size() != 4 || !std::equal(expected->data(), expected->data() + 4, check.data()))
            badKeyFile("a version 2.0 key file that fails its own check");
    } else {
        badKeyFile("a key file of an unknown version");
    }
    // The key's text is wiped on the path that returns, now that the key is held in SecureBytes.
    sodium_memzero(data.data(), static_cast<std::size_t>(data.size()));
    return key;
}

} // namespace

SecureBytes sha256(std::span<const unsigned char> first, std::span<const unsigned char> second)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, first.data(), first.size());
    crypto_hash_sha256_update(&state, second.data(), second.size());
    SecureBytes hash(KeySize);
    crypto_hash_sha256_final(&state, hash.data());
    // The hash state holds data derived from what was hashed, so it is wiped before returning.
    sodium_memzero(&state, sizeof state);
    return hash;
}

SecureBytes keyFileKey(std::span<const unsigned char> file)
{
    // The order decides the kind: an XML key file first, then exactly 32 bytes taken raw, then
    // exactly 64 hexadecimal digits. A 64-byte file with any non-hex byte is hashed, as is a file
    // of any other size; for example, a 33-byte file becomes its 32-byte SHA-256.
    if (std::optional<SecureBytes> key = xmlKey(file))
        return std::move(*key);
    if (file.size() == KeySize)
        return SecureBytes::copyOf(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    if (file.size() == 2 * KeySize)
        if (std::optional<SecureBytes> key = fromHex(file, false))
            return std::move(*key);
    return sha256(file);
}

SecureBytes compositeKey(const std::optional<SecureBytes>& password, const std::optional<SecureBytes>& keyFile)
{
    // With no password, the first part is empty and only the key file's key is hashed; with no key
    // file, the second part is empty. With neither, the result is the SHA-256 of nothing.
    const SecureBytes passwordPart = password ? sha256({password->data(), password->size()}) : SecureBytes();
    return sha256({passwordPart.data(), passwordPart.size()},
                  keyFile ? std::span<const unsigned char>(keyFile->data(), keyFile->size())
                          : std::span<const unsigned char>());
}

SecureBytes readKeyFile(const std::filesystem::path& path)
{
    std::vector<unsigned char> file = platform::readSteadyFile(path, MaxKeyFileBytes);
    // The file's bytes are wiped whether keyFileKey() returns or throws, and the catch rethrows
    // the original error unchanged.
    try {
        SecureBytes key = keyFileKey(file);
        sodium_memzero(file.data(), file.size());
        return key;
    } catch (...) {
        sodium_memzero(file.data(), file.size());
        throw;
    }
}

} // namespace karvel::kdbx
