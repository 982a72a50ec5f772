// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_export.h"

#include <sodium.h>

#include <QByteArray>
#include <QDateTime>
#include <QXmlStreamWriter>

#include "csv_reader.h"
#include "platform/file_io.h"
#include "site_address.h"
#include "site_table.h"

namespace karvel {

namespace {

std::string urlOf(const std::string& adresse)
{
    return adresse.empty() ? std::string() : addressToOpen(adresse);
}

std::string csvExport(const SiteTable& table)
{
    std::string out = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                      "\"Last Modified\",\"Created\"\n";
    table.visitRecords([&out](const SiteRecord& r) {
        out += csvField("KARVEL") + ',' + csvField(r.site) + ',' + csvField(r.Nom) + ',' + csvField(r.Passe) + ','
               + csvField(urlOf(r.adresse)) + ',' + csvField(r.notes) + ",\"\",\"0\",\"\",\"\"\n";
    });
    return out;
}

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

std::string xmlExport(const SiteTable& table)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    // No indentation and no times per entry: a register of 100,000 records
    // stays well under what an import reads (64 MiB).
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("KeePassFile"));
    xml.writeStartElement(QStringLiteral("Meta"));
    xml.writeTextElement(QStringLiteral("Generator"), QStringLiteral("KARVEL"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Root"));
    xml.writeStartElement(QStringLiteral("Group"));
    xml.writeTextElement(QStringLiteral("UUID"), base64Uuid());
    xml.writeTextElement(QStringLiteral("Name"), QStringLiteral("KARVEL"));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const auto times = [&xml, &now] {
        xml.writeStartElement(QStringLiteral("Times"));
        for (const char* name : {"LastModificationTime", "CreationTime", "LastAccessTime", "LocationChanged"})
            xml.writeTextElement(QString::fromLatin1(name), now);
        xml.writeTextElement(QStringLiteral("Expires"), QStringLiteral("False"));
        xml.writeEndElement();
    };
    times();
    table.visitRecords([&xml](const SiteRecord& r) {
        for (const std::string* value : {&r.site, &r.adresse, &r.Nom, &r.Passe, &r.notes})
            if (!xmlCanCarry(*value))
                throw ExportError(r.site, "a control character that XML cannot carry");
        xml.writeStartElement(QStringLiteral("Entry"));
        xml.writeTextElement(QStringLiteral("UUID"), base64Uuid());
        const auto string = [&xml](const char* key, const std::string& value, bool protect = false) {
            xml.writeStartElement(QStringLiteral("String"));
            xml.writeTextElement(QStringLiteral("Key"), QString::fromLatin1(key));
            xml.writeStartElement(QStringLiteral("Value"));
            if (protect)
                xml.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
            writeText(xml, value);
            xml.writeEndElement();
            xml.writeEndElement();
        };
        string("Notes", r.notes);
        string("Password", r.Passe, true);
        string("Title", r.site);
        string("URL", urlOf(r.adresse));
        string("UserName", r.Nom);
        xml.writeEndElement();
    });
    xml.writeEndDocument();
    return {out.constData(), static_cast<std::size_t>(out.size())};
}

} // namespace

std::string exportText(const SiteTable& table, ExportFormat format)
{
    return format == ExportFormat::KeePassXml ? xmlExport(table) : csvExport(table);
}

void exportToFile(const SiteTable& table, ExportFormat format, const std::filesystem::path& path)
{
    std::string text = exportText(table, format);
    platform::writeFileAtomically(path, {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    sodium_memzero(text.data(), text.size());
}

} // namespace karvel
