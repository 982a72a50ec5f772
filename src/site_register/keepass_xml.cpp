// SPDX-License-Identifier: GPL-3.0-or-later
#include "keepass_xml.h"

#include <cstdint>
#include <optional>
#include <string>

#include <sodium.h>

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QXmlStreamWriter>

#include "one_time_code.h"
#include "secure_bytes.h"
#include "site_address.h"
#include "site_export.h"

namespace karvel {

namespace {

bool xmlCanCarry(const std::string& value)
{
    for (unsigned char c : value)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false; // NUL and the other controls, which XML 1.0 has no way to write
    return true;
}

// A carriage return written as itself would be read back as a line feed:
// it goes as a character reference.
void writeText(QXmlStreamWriter& xml, const std::string& value)
{
    std::size_t from = 0;
    for (;;) {
        const std::size_t cr = value.find('\r', from);
        const std::size_t end = cr == std::string::npos ? value.size() : cr;
        if (end > from)
            xml.writeCharacters(QString::fromUtf8(value.data() + from, static_cast<qsizetype>(end - from)));
        if (cr == std::string::npos)
            return;
        xml.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
}

QString base64Uuid()
{
    unsigned char uuid[16];
    randombytes_buf(uuid, sizeof uuid);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(uuid), sizeof uuid).toBase64());
}

// A database of version 4 keeps its times as base64 of the seconds since
// the year 1, little-endian; an export, as text.
QString timeText(const QDateTime& now, bool database)
{
    if (!database)
        return now.toString(Qt::ISODate);
    constexpr std::int64_t SecondsFromYearOneTo1970 = 62'135'596'800;
    const auto seconds = static_cast<std::uint64_t>(now.toSecsSinceEpoch() + SecondsFromYearOneTo1970);
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(seconds >> (8 * i));
    return QString::fromLatin1(bytes.toBase64());
}

// The notes' one-time code as the database's own field, for the programs
// that show codes from it alone. Settings that cannot be used stay in the
// notes as they were typed, the only place they were ever kept.
std::optional<std::string> otpOf(const SiteRecord& r)
{
    try {
        const std::optional<TotpSettings> settings = oneTimeCodeIn(r.notes);
        if (!settings)
            return std::nullopt;
        return otpAddress(*settings, r.site, r.Nom);
    } catch (const OneTimeCodeError&) {
        return std::nullopt;
    }
}

class EntryWriter {
public:
    EntryWriter(QXmlStreamWriter& xml, ValueMasking* database)
        : xml_(xml)
        , database_(database)
    {
    }

    void string(const char* key, const std::string& value, bool protect = false)
    {
        xml_.writeStartElement(QStringLiteral("String"));
        xml_.writeTextElement(QStringLiteral("Key"), QString::fromLatin1(key));
        xml_.writeStartElement(QStringLiteral("Value"));
        if (protect && database_) {
            xml_.writeAttribute(QStringLiteral("Protected"), QStringLiteral("True"));
            writeMasked(value);
        } else {
            if (protect)
                xml_.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
            writeText(xml_, value);
        }
        xml_.writeEndElement();
        xml_.writeEndElement();
    }

private:
    // The value XORed with the database's stream, then base64: whatever it
    // holds, no character reference is needed.
    void writeMasked(const std::string& value)
    {
        // One wiped buffer for every value: each of its own, locked and
        // guarded, took a system call or three and most of the writing.
        if (masked_.size() < value.size())
            masked_ = SecureBytes(std::max(value.size(), masked_.size() * 2));
        std::copy(value.begin(), value.end(), masked_.data());
        database_->mask({masked_.data(), value.size()});
        std::string base64(sodium_base64_ENCODED_LEN(value.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(base64.data(), base64.size(), masked_.data(), value.size(), sodium_base64_VARIANT_ORIGINAL);
        sodium_memzero(masked_.data(), value.size());
        xml_.writeCharacters(QString::fromLatin1(base64.c_str()));
    }

    QXmlStreamWriter& xml_;
    ValueMasking* database_;
    SecureBytes masked_{256};
};

} // namespace

void writeKeePassXml(QIODevice& out, const RecordWalk& records, ValueMasking* database)
{
    QXmlStreamWriter xml(&out);
    // No indentation, and the times of an entry in a database only (shorter
    // there): a register of 100,000 records stays well under what an import
    // reads (64 MiB).
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("KeePassFile"));
    xml.writeStartElement(QStringLiteral("Meta"));
    xml.writeTextElement(QStringLiteral("Generator"), QStringLiteral("KARVEL"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Root"));
    xml.writeStartElement(QStringLiteral("Group"));
    xml.writeTextElement(QStringLiteral("UUID"), base64Uuid());
    xml.writeTextElement(QStringLiteral("Name"), QStringLiteral("KARVEL"));
    const QString now = timeText(QDateTime::currentDateTimeUtc(), database != nullptr);
    xml.writeStartElement(QStringLiteral("Times"));
    for (const char* name : {"LastModificationTime", "CreationTime", "LastAccessTime", "LocationChanged"})
        xml.writeTextElement(QString::fromLatin1(name), now);
    xml.writeTextElement(QStringLiteral("Expires"), QStringLiteral("False"));
    xml.writeEndElement();
    EntryWriter entry(xml, database);
    records([&](const SiteRecord& r) {
        for (const std::string* value : {&r.site, &r.adresse, &r.Nom, &r.Passe, &r.notes})
            if (!xmlCanCarry(*value))
                throw ExportError(r.site, "a control character that XML cannot carry");
        xml.writeStartElement(QStringLiteral("Entry"));
        xml.writeTextElement(QStringLiteral("UUID"), base64Uuid());
        if (database) {
            xml.writeStartElement(QStringLiteral("Times"));
            xml.writeTextElement(QStringLiteral("CreationTime"), now);
            xml.writeTextElement(QStringLiteral("LastModificationTime"), now);
            xml.writeEndElement();
        }
        entry.string("Notes", r.notes);
        if (std::optional<std::string> otp = otpOf(r)) {
            std::string& address = *otp;
            entry.string("otp", address, true);
            sodium_memzero(address.data(), address.size());
        }
        entry.string("Password", r.Passe, true);
        entry.string("Title", r.site);
        entry.string("URL", r.adresse.empty() ? std::string() : addressToOpen(r.adresse));
        entry.string("UserName", r.Nom);
        xml.writeEndElement();
    });
    xml.writeEndDocument();
    if (xml.hasError())
        throw ExportError({}, "the XML could not be written");
}

} // namespace karvel
