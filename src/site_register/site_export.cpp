// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_export.h"

#include <sodium.h>

#include <QBuffer>
#include <QByteArray>

#include "csv_reader.h"
#include "keepass_xml.h"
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
    // Ten columns. Every row's group is "KARVEL", TOTP and both dates are empty, and the icon is
    // "0"; only title, user, password, URL and notes come from the record.
    std::string out = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                      "\"Last Modified\",\"Created\"\n";
    table.visitRecords([&out](const SiteRecord& r) {
        out += csvField("KARVEL") + ',' + csvField(r.site) + ',' + csvField(r.Nom) + ',' + csvField(r.Passe) + ','
               + csvField(urlOf(r.adresse)) + ',' + csvField(r.notes) + ",\"\",\"0\",\"\",\"\"\n";
    });
    return out;
}

std::string xmlExport(const SiteTable& table)
{
    // The XML is written through a QBuffer into a QByteArray, then copied into the returned
    // string.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    writeKeePassXml(
        buffer, [&table](const auto& visit) { table.visitRecords(visit); }, nullptr);
    return {out.constData(), static_cast<std::size_t>(out.size())};
}

} // namespace

std::string exportText(const SiteTable& table, ExportFormat format)
{
    // Any format other than KeePassXml is written as CSV.
    return format == ExportFormat::KeePassXml ? xmlExport(table) : csvExport(table);
}

void exportToFile(const SiteTable& table, ExportFormat format, const std::filesystem::path& path)
{
    std::string text = exportText(table, format);
    platform::writeFileAtomically(path, {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    // The text holds every password in clear, so it is zeroed once it has been written.
    sodium_memzero(text.data(), text.size());
}

} // namespace karvel
