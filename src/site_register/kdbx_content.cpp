// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_content.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include <sodium.h>

#include "kdbx_content_stream.h"
#include "kdbx_inner_stream.h"
#include "kdbx_key.h"
#include "kdbx_payload.h"
#include "platform/file_io.h"

namespace karvel::kdbx {

namespace {

// The protected values' stream, as version 4's inner header gives it: the
// header before the XML, inside the encrypted (and compressed) content.
struct InnerHeader {
    std::optional<std::uint32_t> streamId;
    SecureBytes streamKey;
};

constexpr std::size_t HashSize = crypto_hash_sha256_BYTES;

// A stream key is 32 or 64 bytes; a field far beyond that is no database's.
constexpr std::uint32_t LargestStreamKey = 1024;

[[noreturn]] void damaged(const std::string& what)
{
    throw KdbxError(KdbxError::Problem::Damaged, what);
}

std::uint32_t le32(const std::array<unsigned char, 4>& bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
           | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Fields of a type byte, a length and the data, until the type 0. The
// attachments (type 3) are passed over: KARVEL has no field for them.
InnerHeader readInnerHeader(ContentStream& content)
{
    InnerHeader inner;
    for (;;) {
        std::array<unsigned char, 1> type{};
        std::array<unsigned char, 4> size{};
        content.take(type);
        content.take(size);
        const std::uint32_t length = le32(size);
        switch (type[0]) {
        case 0: content.skip(length); return inner;
        case 1: {
            if (length != 4)
                damaged("a stream identifier of another size");
            std::array<unsigned char, 4> id{};
            content.take(id);
            inner.streamId = le32(id);
            break;
        }
        case 2:
            if (length == 0 || length > LargestStreamKey)
                damaged("a stream key of another size");
            inner.streamKey = SecureBytes(length);
            content.take({inner.streamKey.data(), length});
            break;
        default: content.skip(length); break; // an attachment, or a field no KeePass writes yet
        }
    }
}

// The XML of one database: its protected values unmasked, its header
// checked against the hash version 3.1 keeps in Meta.
class Reading final : public DatabaseXml {
public:
    Reading(InnerStream stream, std::span<const unsigned char> file, const Header& header)
        : stream_(std::move(stream))
        , header_(file.first(header.size))
        , version3_(header.major < 4)
    {
    }
    void unmask(std::span<unsigned char> value) override { stream_.unmask(value); }
    // Version 4's header was checked by its own hash and HMAC already.
    void headerHash(std::span<const unsigned char> hash) override
    {
        if (version3_ && (hash.size() != HashSize || sodium_memcmp(sha256(header_).data(), hash.data(), HashSize) != 0))
            damaged("the header does not match its hash");
    }

private:
    InnerStream stream_;
    std::span<const unsigned char> header_;
    bool version3_;
};

} // namespace

ImportedRecords readKdbx(std::span<const unsigned char> file, const SecureBytes& compositeKey,
                         const KdfLimits& kdfLimits, const ContentLimits& contentLimits)
{
    const Header header = readHeader(file);
    const SecureBytes transformed = transformedKey(header.kdf, compositeKey, kdfLimits);
    if (!keyOpens(file, header, transformed))
        throw KdbxError(KdbxError::Problem::WrongKey, "the key does not open the database");
    const Payload payload = decryptPayload(file, header, transformed);
    ContentStream content(payload.content(), header.compressed, contentLimits.inflatedBytes);
    const auto stream = [&]() {
        if (header.major < 4)
            return InnerStream(header.innerRandomStream, header.protectedStreamKey);
        const InnerHeader inner = readInnerHeader(content);
        if (!inner.streamId || inner.streamKey.empty())
            damaged("an inner header without its stream");
        return InnerStream(*inner.streamId, {inner.streamKey.data(), inner.streamKey.size()});
    };
    Reading reading(stream(), file, header);
    ImportedRecords imported;
    try {
        imported = readKeePassXml(content, &reading,
                                  {contentLimits.records, contentLimits.valueBytes, contentLimits.keptBytes});
    } catch (const ImportError&) {
        // The XML reader saw its input end; what ended it comes first.
        content.rethrowFailure();
        throw;
    }
    content.rethrowFailure();
    imported.format = ImportFormat::KeePassDatabase;
    return imported;
}

bool isKdbxFile(const std::filesystem::path& path)
{
    constexpr std::size_t SignatureSize = 8;
    try {
        return isKdbx(platform::readFileStart(path, SignatureSize));
    } catch (const platform::FileIoError& error) {
        throw ImportError::ofFile(error);
    }
}

std::vector<unsigned char> readKdbxFile(const std::filesystem::path& path)
{
    try {
        return platform::readSteadyFile(path, MaxDatabaseBytes);
    } catch (const platform::FileIoError& error) {
        throw ImportError::ofFile(error);
    }
}

} // namespace karvel::kdbx
