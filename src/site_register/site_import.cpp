// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_import.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include "csv_reader.h"
#include "platform/file_io.h"
#include "site_table.h"

namespace karvel {

namespace {

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Go opens "http://" and the address: the scheme is not stored twice.
std::string addressOf(const std::string& url)
{
    constexpr std::string_view http = "http://";
    if (url.size() >= http.size() && std::equal(http.begin(), http.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return url.substr(http.size());
    return url;
}

void appendNote(std::string& notes, const char* label, const std::string& value)
{
    if (value.empty())
        return;
    if (!notes.empty())
        notes += '\n';
    notes += label;
    notes += value;
}

// A CSV export: its columns by name, and what each record makes.
struct CsvFormat {
    ImportFormat format;
    std::vector<std::string> header;
    SiteRecord (*record)(const std::map<std::string, std::string>& columns);
    bool (*keep)(const std::map<std::string, std::string>& columns);
};

bool always(const std::map<std::string, std::string>&)
{
    return true;
}

const CsvFormat csvFormats[] = {
    {ImportFormat::KeePassXcCsv,
     {"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon", "Last Modified", "Created"},
     [](const std::map<std::string, std::string>& c) {
         SiteRecord r{c.at("Title"), addressOf(c.at("URL")), c.at("Username"), c.at("Password"), c.at("Notes")};
         appendNote(r.notes, "TOTP : ", c.at("TOTP"));
         return r;
     },
     always},
    {ImportFormat::BitwardenCsv,
     {"folder", "favorite", "type", "name", "notes", "fields", "reprompt", "login_uri", "login_username",
      "login_password", "login_totp"},
     [](const std::map<std::string, std::string>& c) {
         SiteRecord r{c.at("name"), addressOf(c.at("login_uri")), c.at("login_username"), c.at("login_password"),
                      c.at("notes")};
         appendNote(r.notes, "TOTP : ", c.at("login_totp"));
         appendNote(r.notes, "Champs : ", c.at("fields"));
         return r;
     },
     [](const std::map<std::string, std::string>& c) { return c.at("type") == "login"; }},
    {ImportFormat::FirefoxCsv,
     {"url", "username", "password", "httpRealm", "formActionOrigin", "guid", "timeCreated", "timeLastUsed",
      "timePasswordChanged"},
     [](const std::map<std::string, std::string>& c) {
         const QString host = QUrl(QString::fromStdString(c.at("url"))).host();
         return SiteRecord{host.isEmpty() ? c.at("url") : utf8(host), addressOf(c.at("url")), c.at("username"),
                           c.at("password"), std::string()};
     },
     always},
    {ImportFormat::ChromeCsv,
     {"name", "url", "username", "password", "note"},
     [](const std::map<std::string, std::string>& c) {
         return SiteRecord{c.at("name"), addressOf(c.at("url")), c.at("username"), c.at("password"), c.at("note")};
     },
     always},
};

ImportedRecords parseCsv(std::string_view text)
{
    std::vector<std::vector<std::string>> rows;
    try {
        rows = readCsv(text);
    } catch (const CsvError& error) {
        throw ImportError(ImportError::Problem::BrokenCsv, error.what(), error.line());
    }
    if (rows.empty())
        throw ImportError(ImportError::Problem::UnknownFormat, "empty file");
    std::vector<std::string> header = rows.front();
    // Chrome's older exports name the notes "notes"; Bitwarden may add columns at the end.
    for (const CsvFormat& format : csvFormats) {
        std::vector<std::string> named = header;
        if (format.format == ImportFormat::ChromeCsv && named.size() == 5 && named[4] == "notes")
            named[4] = "note";
        if (named.size() < format.header.size()
            || !std::equal(format.header.begin(), format.header.end(), named.begin()))
            continue;
        ImportedRecords imported{format.format, {}};
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const auto& row = rows[i];
            if (row.size() == 1 && row[0].empty())
                continue; // a blank line
            std::map<std::string, std::string> columns;
            for (std::size_t c = 0; c < format.header.size(); ++c)
                columns[format.header[c]] = c < row.size() ? row[c] : std::string();
            if (format.keep(columns))
                imported.records.push_back(format.record(columns));
        }
        return imported;
    }
    throw ImportError(ImportError::Problem::UnknownFormat, "unknown header");
}

// KeePass 2 XML: every Entry of every Group (groups flattened), its
// history left out.
ImportedRecords parseKeePassXml(std::string_view text)
{
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    ImportedRecords imported{ImportFormat::KeePassXml, {}};
    const auto fail = [&xml]() -> ImportError {
        return ImportError(ImportError::Problem::BrokenXml, xml.errorString().toStdString(),
                           static_cast<std::size_t>(xml.lineNumber()));
    };
    if (!xml.readNextStartElement())
        throw xml.hasError() ? fail() : ImportError(ImportError::Problem::NotKeePassXml, "no element");
    if (xml.name() != QLatin1String("KeePassFile"))
        throw ImportError(ImportError::Problem::NotKeePassXml, "not a KeePass file",
                          static_cast<std::size_t>(xml.lineNumber()));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("History")) {
            xml.skipCurrentElement();
            continue;
        }
        if (xml.name() != QLatin1String("Entry"))
            continue;
        std::map<std::string, std::string> strings;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("String")) {
                xml.skipCurrentElement();
                continue;
            }
            std::string key, value;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Key"))
                    key = utf8(xml.readElementText());
                else if (xml.name() == QLatin1String("Value"))
                    value = utf8(xml.readElementText());
                else
                    xml.skipCurrentElement();
            }
            strings[key] = value;
        }
        SiteRecord record{strings["Title"], addressOf(strings["URL"]), strings["UserName"], strings["Password"],
                          strings["Notes"]};
        for (const auto& [key, value] : strings)
            if (key != "Title" && key != "URL" && key != "UserName" && key != "Password" && key != "Notes")
                appendNote(record.notes, (key == "otp" ? std::string("TOTP : ") : key + " : ").c_str(), value);
        imported.records.push_back(std::move(record));
    }
    if (xml.hasError())
        throw fail();
    return imported;
}

} // namespace

ImportedRecords parseImport(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        throw ImportError(ImportError::Problem::NotUtf8, "not UTF-8");
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && bytes[first] == '<')
        return parseKeePassXml(bytes);
    return parseCsv(bytes);
}

ImportedRecords readImportFile(const std::filesystem::path& path)
{
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    if (!code && size > MaxImportBytes)
        throw ImportError(ImportError::Problem::TooLarge, "over 64 MiB");
    std::vector<unsigned char> bytes;
    try {
        bytes = platform::readWholeFile(path);
    } catch (const platform::FileIoError& error) {
        throw ImportError(ImportError::Problem::Unreadable, error.what());
    }
    if (bytes.size() > MaxImportBytes)
        throw ImportError(ImportError::Problem::TooLarge, "over 64 MiB");
    return parseImport({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::vector<bool> alreadyPresent(const SiteTable& table, const std::vector<SiteRecord>& records)
{
    std::set<std::tuple<std::string, std::string, std::string>> present;
    table.visitRecords([&present](const SiteRecord& r) { present.emplace(r.site, r.adresse, r.Nom); });
    std::vector<bool> found;
    found.reserve(records.size());
    for (const SiteRecord& r : records)
        found.push_back(present.contains({r.site, r.adresse, r.Nom}));
    return found;
}

} // namespace karvel
