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

// One row of a CSV export, its fields reached by the header's names; a
// column the header lacks reads as empty.
class CsvRow {
public:
    CsvRow(const std::vector<std::string>& fields, const std::map<std::string, std::size_t>& columns)
        : fields_(fields)
        , columns_(columns)
    {
    }
    const std::string& operator[](const std::string& name) const
    {
        static const std::string none;
        const auto column = columns_.find(name);
        return column == columns_.end() || column->second >= fields_.size() ? none : fields_[column->second];
    }

private:
    const std::vector<std::string>& fields_;
    const std::map<std::string, std::size_t>& columns_;
};

// A CSV export: its columns by name, and what each record makes.
struct CsvFormat {
    ImportFormat format;
    std::vector<std::string> header;
    SiteRecord (*record)(const CsvRow& columns);
    bool (*keep)(const CsvRow& columns);
};

bool always(const CsvRow&)
{
    return true;
}

const CsvFormat csvFormats[] = {
    {ImportFormat::KeePassXcCsv,
     {"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon", "Last Modified", "Created"},
     [](const CsvRow& c) {
         SiteRecord r{c["Title"], addressOf(c["URL"]), c["Username"], c["Password"], c["Notes"]};
         appendNote(r.notes, "TOTP : ", c["TOTP"]);
         return r;
     },
     always},
    {ImportFormat::BitwardenCsv,
     {"folder", "favorite", "type", "name", "notes", "fields", "reprompt", "login_uri", "login_username",
      "login_password", "login_totp"},
     [](const CsvRow& c) {
         SiteRecord r{c["name"], addressOf(c["login_uri"]), c["login_username"], c["login_password"], c["notes"]};
         appendNote(r.notes, "TOTP : ", c["login_totp"]);
         appendNote(r.notes, "Champs : ", c["fields"]);
         return r;
     },
     [](const CsvRow& c) { return c["type"] == "login"; }},
    {ImportFormat::FirefoxCsv,
     {"url", "username", "password", "httpRealm", "formActionOrigin", "guid", "timeCreated", "timeLastUsed",
      "timePasswordChanged"},
     [](const CsvRow& c) {
         const QString host = QUrl(QString::fromStdString(c["url"])).host();
         return SiteRecord{host.isEmpty() ? c["url"] : utf8(host), addressOf(c["url"]), c["username"], c["password"],
                           std::string()};
     },
     always},
    {ImportFormat::ChromeCsv,
     {"name", "url", "username", "password", "note"},
     [](const CsvRow& c) {
         return SiteRecord{c["name"], addressOf(c["url"]), c["username"], c["password"], c["note"]};
     },
     always},
};

// The format whose columns the header begins with.
const CsvFormat* formatOfHeader(std::vector<std::string> header)
{
    for (const CsvFormat& format : csvFormats) {
        std::vector<std::string> named = header;
        // Chrome's older exports name the notes "notes"; Bitwarden may add columns at the end.
        if (format.format == ImportFormat::ChromeCsv && named.size() == 5 && named[4] == "notes")
            named[4] = "note";
        if (named.size() >= format.header.size()
            && std::equal(format.header.begin(), format.header.end(), named.begin()))
            return &format;
    }
    return nullptr;
}

void countOneMore(const ImportedRecords& imported, std::size_t maxRecords, std::size_t line)
{
    if (imported.records.size() >= maxRecords)
        throw ImportError(ImportError::Problem::TooManyRecords, "too many records", line);
}

// Row by row as the file is read: no more than one row is held beside the
// records made so far.
ImportedRecords parseCsv(std::string_view text, std::size_t maxRecords)
{
    const CsvFormat* format = nullptr;
    std::size_t headerSize = 0;
    std::map<std::string, std::size_t> columns;
    ImportedRecords imported{};
    try {
        readCsvRows(text, [&](const std::vector<std::string>& row, std::size_t line) {
            if (!format) {
                format = formatOfHeader(row);
                if (!format)
                    throw ImportError(ImportError::Problem::UnknownFormat, "unknown header");
                imported.format = format->format;
                headerSize = row.size();
                for (std::size_t c = 0; c < format->header.size(); ++c)
                    columns[format->header[c]] = c;
                return;
            }
            if (row.size() == 1 && row[0].empty())
                return; // a blank line
            // A row cut short: the file ends, or was cut, between its fields.
            if (row.size() < headerSize)
                throw ImportError(ImportError::Problem::IncompleteRecord, "a record lacks fields", line);
            const CsvRow fields(row, columns);
            if (!format->keep(fields))
                return;
            countOneMore(imported, maxRecords, line);
            imported.records.push_back(format->record(fields));
        });
    } catch (const CsvError& error) {
        throw ImportError(ImportError::Problem::BrokenCsv, error.what(), error.line());
    }
    if (!format)
        throw ImportError(ImportError::Problem::UnknownFormat, "empty file");
    return imported;
}

// KeePass 2 XML: every Entry of every Group (groups flattened), its
// history left out. No export has a DOCTYPE: one is refused before
// anything it declares can be expanded, and with it every entity.
ImportedRecords parseKeePassXml(std::string_view text, std::size_t maxRecords)
{
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    ImportedRecords imported{ImportFormat::KeePassXml, {}};
    const auto line = [&xml] { return static_cast<std::size_t>(xml.lineNumber()); };
    const auto fail = [&xml, &line]() -> ImportError {
        return ImportError(ImportError::Problem::BrokenXml, xml.errorString().toStdString(), line());
    };
    while (!xml.atEnd() && !xml.isStartElement()) {
        xml.readNext();
        if (xml.isDTD() || xml.isEntityReference())
            throw ImportError(ImportError::Problem::XmlDeclarations, "a DOCTYPE", line());
    }
    if (!xml.isStartElement())
        throw xml.hasError() ? fail() : ImportError(ImportError::Problem::NotKeePassXml, "no element");
    if (xml.name() != QLatin1String("KeePassFile"))
        throw ImportError(ImportError::Problem::NotKeePassXml, "not a KeePass file", line());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isDTD() || xml.isEntityReference())
            throw ImportError(ImportError::Problem::XmlDeclarations, "a DOCTYPE", line());
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("History")) {
            xml.skipCurrentElement();
            continue;
        }
        if (xml.name() != QLatin1String("Entry"))
            continue;
        countOneMore(imported, maxRecords, line());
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

// Checks the text is UTF-8 a piece at a time, so that no decoded copy of
// the whole file is ever held.
bool isUtf8(std::string_view bytes)
{
    constexpr qsizetype Piece = 1 << 16;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    std::vector<QChar> out(static_cast<std::size_t>(decoder.requiredSpace(Piece)));
    for (std::size_t at = 0; at < bytes.size(); at += Piece) {
        const QByteArrayView piece(bytes.data() + at,
                                   std::min<qsizetype>(Piece, static_cast<qsizetype>(bytes.size() - at)));
        decoder.appendToBuffer(out.data(), piece);
        if (decoder.hasError())
            return false;
    }
    decoder.appendToBuffer(out.data(), QByteArrayView()); // a sequence cut at the end
    return !decoder.hasError();
}

} // namespace

ImportError ImportError::unreadable(const platform::FileIoError& error)
{
    ImportError made(Problem::Unreadable, error.what());
    made.code_ = error.code();
    return made;
}

ImportError ImportError::notAPlainFile(const platform::NotAPlainFile& error)
{
    ImportError made(Problem::NotAPlainFile, error.what());
    made.code_ = error.code();
    made.kind_ = error.kind();
    return made;
}

ImportedRecords parseImport(std::string_view bytes, std::size_t maxRecords)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (!isUtf8(bytes))
        throw ImportError(ImportError::Problem::NotUtf8, "not UTF-8");
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && bytes[first] == '<')
        return parseKeePassXml(bytes, maxRecords);
    return parseCsv(bytes, maxRecords);
}

ImportedRecords readImportFile(const std::filesystem::path& path)
{
    std::vector<unsigned char> bytes;
    try {
        bytes = platform::readSteadyFile(path, MaxImportBytes);
    } catch (const platform::NotAPlainFile& error) {
        throw ImportError::notAPlainFile(error);
    } catch (const platform::FileTooLarge&) {
        throw ImportError(ImportError::Problem::TooLarge, "over 64 MiB");
    } catch (const platform::FileChangedWhileRead& error) {
        throw ImportError(ImportError::Problem::ChangedWhileRead, error.what());
    } catch (const platform::FileIoError& error) {
        throw ImportError::unreadable(error);
    }
    return parseImport({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

RecordKeys recordKeys(const SiteTable& table)
{
    RecordKeys present;
    table.visitRecords([&present](const SiteRecord& r) { present.emplace(r.site, r.adresse, r.Nom); });
    return present;
}

std::vector<bool> alreadyPresent(const SiteTable& table, const std::vector<SiteRecord>& records)
{
    return alreadyPresent(recordKeys(table), records);
}

std::vector<bool> alreadyPresent(const RecordKeys& present, const std::vector<SiteRecord>& records)
{
    std::vector<bool> found;
    found.reserve(records.size());
    for (const SiteRecord& r : records)
        found.push_back(present.contains({r.site, r.adresse, r.Nom}));
    return found;
}

} // namespace karvel
