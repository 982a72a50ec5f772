// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_import.h"

#include "platform/text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include "csv_reader.h"
#include "import_fields.h"
#include "keepass_xml_reader.h"
#include "platform/file_io.h"
#include "site_table.h"

namespace karvel {

namespace {

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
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

// What a row of an export is: a login, or something else the tool keeps
// (a note, a card, its own sync key), which is left out and counted.
enum class RowKind { Login, NotALogin };

// A CSV export, recognised by the columns it cannot do without, whatever
// their order and whatever else the tool's version adds; what each row
// makes.
struct CsvFormat {
    ImportFormat format;
    std::vector<std::string> required;
    SiteRecord (*record)(const CsvRow& columns);
    RowKind (*kind)(const CsvRow& columns);
};

RowKind login(const CsvRow&)
{
    return RowKind::Login;
}

// Checked in this order: Chrome's columns are Firefox's and one more.
const CsvFormat csvFormats[] = {
    // KeePassXC 2.7 adds TOTP, Icon, Last Modified and Created.
    {ImportFormat::KeePassXcCsv,
     {"Group", "Title", "Username", "Password", "URL", "Notes"},
     [](const CsvRow& c) {
         SiteRecord r{c["Title"], addressOf(c["URL"]), c["Username"], c["Password"], c["Notes"]};
         appendNote(r.notes, "TOTP : ", c["TOTP"]);
         return r;
     },
     login},
    // Personal exports begin with folder and favorite, an organisation's with
    // collections; reprompt came later.
    {ImportFormat::BitwardenCsv,
     {"type", "name", "login_uri", "login_username", "login_password"},
     [](const CsvRow& c) {
         SiteRecord r{c["name"], addressOf(c["login_uri"]), c["login_username"], c["login_password"], c["notes"]};
         appendNote(r.notes, "TOTP : ", c["login_totp"]);
         appendNote(r.notes, "Champs : ", c["fields"]);
         return r;
     },
     [](const CsvRow& c) { return c["type"] == "login" ? RowKind::Login : RowKind::NotALogin; }},
    // Before its note column, Chrome wrote four; older ones named it "notes".
    {ImportFormat::ChromeCsv,
     {"name", "url", "username", "password"},
     [](const CsvRow& c) {
         return SiteRecord{c["name"], addressOf(c["url"]), c["username"], c["password"],
                           c["note"].empty() ? c["notes"] : c["note"]};
     },
     login},
    {ImportFormat::FirefoxCsv,
     {"url", "username", "password"},
     [](const CsvRow& c) {
         const QString host = QUrl(QString::fromStdString(c["url"])).host();
         return SiteRecord{host.isEmpty() ? c["url"] : utf8(host), addressOf(c["url"]), c["username"], c["password"],
                           std::string()};
     },
     // Firefox's own account (its sync key) is not a site's login.
     [](const CsvRow& c) { return c["url"].starts_with("chrome://") ? RowKind::NotALogin : RowKind::Login; }},
};

// The format whose columns the header has, and where each column is.
const CsvFormat* formatOfHeader(const std::vector<std::string>& header, std::map<std::string, std::size_t>& columns)
{
    std::map<std::string, std::size_t> named;
    for (std::size_t c = 0; c < header.size(); ++c)
        named.emplace(header[c], c); // a column named twice: the first one
    for (const CsvFormat& format : csvFormats)
        if (std::all_of(format.required.begin(), format.required.end(),
                        [&named](const std::string& column) { return named.contains(column); })) {
            columns = std::move(named);
            return &format;
        }
    return nullptr;
}

// Whether a row of `fields` fields reaches every column `format` needs.
bool holdsRequired(const CsvFormat& format, const std::map<std::string, std::size_t>& columns, std::size_t fields)
{
    return std::all_of(format.required.begin(), format.required.end(),
                       [&](const std::string& column) { return columns.at(column) < fields; });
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
        readCsvRows(text, [&](const std::vector<std::string>& row, std::size_t line, RowEnd end) {
            if (!format) {
                format = formatOfHeader(row, columns);
                if (!format)
                    throw ImportError::unknownHeader(row);
                imported.format = format->format;
                headerSize = row.size();
                return;
            }
            if (row.size() == 1 && row[0].empty())
                return; // a blank line
            // Fewer fields than the header: a row whose writer left out its
            // empty last columns (as Chrome leaves out an empty note) is
            // whole when it ends its line and holds every column the format
            // needs; a file that ends, or was cut, between a row's fields is
            // not.
            if (row.size() < headerSize && (end == RowEnd::EndOfText || !holdsRequired(*format, columns, row.size())))
                throw ImportError(ImportError::Problem::IncompleteRecord, "a record lacks fields", line);
            const CsvRow fields(row, columns);
            if (format->kind(fields) == RowKind::NotALogin) {
                ++imported.notLogins;
                return;
            }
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

bool looksLikeXml(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

} // namespace

std::vector<CsvColumns> knownCsvFormats()
{
    std::vector<CsvColumns> known;
    for (const CsvFormat& format : csvFormats)
        known.push_back({format.format, format.required});
    return known;
}

ImportError ImportError::unreadable(const platform::FileIoError& error)
{
    ImportError made(Problem::Unreadable, error.what());
    made.code_ = error.code();
    return made;
}

ImportError ImportError::unknownHeader(std::vector<std::string> columns)
{
    ImportError made(Problem::UnknownFormat, "unknown header");
    made.columns_ = std::move(columns);
    return made;
}

ImportError ImportError::notAPlainFile(const platform::NotAPlainFile& error)
{
    ImportError made(Problem::NotAPlainFile, error.what());
    made.code_ = error.code();
    made.kind_ = error.kind();
    return made;
}

ImportError ImportError::ofFile(const platform::FileIoError& error)
{
    if (const auto* notPlain = dynamic_cast<const platform::NotAPlainFile*>(&error))
        return notAPlainFile(*notPlain);
    if (dynamic_cast<const platform::FileTooLarge*>(&error))
        return {Problem::TooLarge, "over 64 MiB"};
    if (dynamic_cast<const platform::FileChangedWhileRead*>(&error))
        return {Problem::ChangedWhileRead, error.what()};
    return unreadable(error);
}

ImportedRecords parseImport(std::string_view bytes, std::size_t maxRecords)
{
    if (looksLikeXml(bytes)) // the reader checks its encoding itself
        return parseKeePassXml(bytes, KeePassXmlLimits{.records = maxRecords});
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (!platform::isUtf8(bytes))
        throw ImportError(ImportError::Problem::NotUtf8, "not UTF-8");
    return parseCsv(bytes, maxRecords);
}

ImportedRecords readImportFile(const std::filesystem::path& path)
{
    try {
        platform::SteadyFile file(path, MaxImportBytes);
        const std::vector<unsigned char> head = file.head(4096);
        ImportedRecords imported;
        if (looksLikeXml({reinterpret_cast<const char*>(head.data()), head.size()})) {
            // As a stream, from the descriptor: the file is never held whole,
            // nor decoded whole.
            QFile stream;
            if (!stream.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                throw platform::FileIoError(std::make_error_code(std::errc::io_error), "cannot read " + path.string());
            imported = readKeePassXml(stream, nullptr);
        } else {
            const std::vector<unsigned char> bytes = file.readAll();
            imported = parseImport({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        }
        file.checkUnchanged();
        return imported;
    } catch (const platform::FileIoError& error) {
        throw ImportError::ofFile(error);
    }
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
