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
#include <QStringEncoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <sodium.h>

#include "csv_reader.h"
#include "one_time_code.h"
#include "platform/file_io.h"
#include "secure_bytes.h"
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
    if (platform::sameIgnoringAsciiCase(std::string_view(url).substr(0, http.size()), http))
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

bool isProtected(const QXmlStreamReader& xml)
{
    return xml.attributes().value(QLatin1String("Protected")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void skipElement(QXmlStreamReader& xml, DatabaseXml* database);

// The text of the element the reader stands on, as UTF-8, read to its end:
// each piece encoded straight into `text`.
void readText(QXmlStreamReader& xml, std::string& text, DatabaseXml* database)
{
    text.clear();
    QStringEncoder encoder(QStringEncoder::Utf8);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            const QStringView piece = xml.text();
            const std::size_t had = text.size();
            text.resize(had + static_cast<std::size_t>(encoder.requiredSpace(piece.size())));
            char* end = encoder.appendToBuffer(text.data() + had, piece);
            text.resize(static_cast<std::size_t>(end - text.data()));
        } else if (xml.isEndElement()) {
            break;
        } else if (xml.isStartElement()) {
            skipElement(xml, database); // markup inside a value is not the value's
        }
    }
}

// The same, taken from `scratch` at its exact size.
std::string elementText(QXmlStreamReader& xml, std::string& scratch, DatabaseXml* database)
{
    readText(xml, scratch, database);
    return std::string(scratch);
}

// A protected value, decoded and unmasked, in memory that is wiped.
struct Unmasked {
    SecureBytes bytes;
    std::size_t size = 0;
    std::string text() const { return {reinterpret_cast<const char*>(bytes.data()), size}; }
};

Unmasked unmaskedValue(QXmlStreamReader& xml, std::string& scratch, DatabaseXml& database)
{
    const auto line = static_cast<std::size_t>(xml.lineNumber());
    readText(xml, scratch, &database);
    Unmasked value{SecureBytes(scratch.size() / 4 * 3 + 3)};
    if (sodium_base642bin(value.bytes.data(), value.bytes.size(), scratch.data(), scratch.size(), " \t\r\n",
                          &value.size, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        throw ImportError(ImportError::Problem::BrokenXml, "a protected value that is not base64", line);
    database.unmask({value.bytes.data(), value.size});
    return value;
}

// Passes the element the reader stands on, to its end. In a database's XML,
// the protected values inside are unmasked all the same, and forgotten: the
// stream that masks them must pass over them.
void skipElement(QXmlStreamReader& xml, DatabaseXml* database)
{
    if (!database) {
        xml.skipCurrentElement();
        return;
    }
    std::string scratch;
    if (isProtected(xml)) {
        (void)unmaskedValue(xml, scratch, *database);
        return;
    }
    std::size_t depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement())
            --depth;
        else if (xml.isStartElement() && isProtected(xml))
            (void)unmaskedValue(xml, scratch, *database); // read to its end
        else if (xml.isStartElement())
            ++depth;
    }
}

// Whether the notes hold the same one-time code as an "otp" field. Either
// may be one that cannot be used: then they are not the same, and the field
// is added to the notes as any other is.
bool notesHoldCode(const std::string& notes, const std::string& otp)
{
    try {
        const std::optional<TotpSettings> inNotes = oneTimeCodeIn(notes);
        const std::optional<TotpSettings> inField = oneTimeCodeIn(otp);
        return inNotes && inField && sameCodes(*inNotes, *inField);
    } catch (const OneTimeCodeError&) {
        return false;
    }
}

// One Entry read to its end: the five fields, and what else it holds added
// to the notes under its key, in the keys' order; its attachments counted.
SiteRecord readEntry(QXmlStreamReader& xml, std::string& scratch, DatabaseXml* database, std::size_t& attachments)
{
    SiteRecord record;
    std::vector<std::pair<std::string, std::string>> others;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Binary"))
            ++attachments;
        if (xml.name() != QLatin1String("String")) {
            skipElement(xml, database); // its history among them
            continue;
        }
        std::string key;
        std::string value;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Key"))
                key = elementText(xml, scratch, database);
            else if (xml.name() == QLatin1String("Value"))
                value = database && isProtected(xml) ? unmaskedValue(xml, scratch, *database).text()
                                                     : elementText(xml, scratch, database);
            else
                skipElement(xml, database);
        }
        if (key == "Title")
            record.site = std::move(value);
        else if (key == "URL")
            record.adresse = addressOf(value);
        else if (key == "UserName")
            record.Nom = std::move(value);
        else if (key == "Password")
            record.Passe = std::move(value);
        else if (key == "Notes")
            record.notes = std::move(value);
        else
            others.emplace_back(std::move(key), std::move(value));
    }
    std::sort(others.begin(), others.end());
    for (const auto& [key, value] : others) {
        if (key == "otp" && notesHoldCode(record.notes, value))
            continue; // KARVEL's own database: the code it was written from
        appendNote(record.notes, (key == "otp" ? std::string("TOTP : ") : key + " : ").c_str(), value);
    }
    return record;
}

// KeePass 2 XML, read as a database: every Entry of every Group (groups
// flattened), its history and the recycle bin left out. No export has a
// DOCTYPE: one is refused before anything it declares can be expanded, and
// with it every entity.
ImportedRecords parseKeePassXml(QXmlStreamReader& xml, std::size_t maxRecords, DatabaseXml* database)
{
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
    // The groups open around the reader, each at its depth, and whether it
    // is the recycle bin or inside it: Meta names the bin before Root.
    struct OpenGroup {
        std::size_t depth;
        bool inBin;
    };
    std::vector<OpenGroup> groups;
    QString recycleBin;
    std::string scratch;
    std::size_t depth = 1; // KeePassFile
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isDTD() || xml.isEntityReference())
            throw ImportError(ImportError::Problem::XmlDeclarations, "a DOCTYPE", line());
        if (xml.isEndElement()) {
            if (!groups.empty() && groups.back().depth == depth)
                groups.pop_back();
            --depth;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        // Each branch below but Group reads its element to its end.
        if (database && isProtected(xml)) { // an attachment kept in Meta
            (void)unmaskedValue(xml, scratch, *database);
            continue;
        }
        const QStringView name = xml.name();
        if (database && name == QLatin1String("HeaderHash")) {
            // Not base64, it is a hash that matches no header.
            const QByteArray hash = QByteArray::fromBase64Encoding(xml.readElementText().toLatin1(),
                                                                   QByteArray::AbortOnBase64DecodingErrors)
                                        .decoded;
            database->headerHash(
                {reinterpret_cast<const unsigned char*>(hash.constData()), static_cast<std::size_t>(hash.size())});
            continue;
        }
        if (name == QLatin1String("RecycleBinUUID")) {
            recycleBin = xml.readElementText();
            continue;
        }
        if (name == QLatin1String("History")) {
            skipElement(xml, database);
            continue;
        }
        if (name == QLatin1String("Group")) {
            groups.push_back({++depth, !groups.empty() && groups.back().inBin});
            continue;
        }
        if (name == QLatin1String("UUID") && !groups.empty() && groups.back().depth == depth) {
            if (xml.readElementText() == recycleBin && !recycleBin.isEmpty())
                groups.back().inBin = true;
            continue;
        }
        if (name != QLatin1String("Entry")) {
            ++depth;
            continue;
        }
        const std::size_t at = line();
        std::size_t attachments = 0;
        SiteRecord record = readEntry(xml, scratch, database, attachments);
        if (!groups.empty() && groups.back().inBin) {
            ++imported.inRecycleBin;
            continue;
        }
        countOneMore(imported, maxRecords, at);
        imported.records.push_back(std::move(record));
        imported.attachments += attachments;
    }
    if (xml.hasError())
        throw fail();
    return imported;
}

ImportedRecords parseKeePassXml(std::string_view text, std::size_t maxRecords)
{
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    return parseKeePassXml(xml, maxRecords, nullptr);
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
    if (looksLikeXml(bytes))
        return parseKeePassXml(bytes, maxRecords); // the reader checks its encoding itself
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
            QXmlStreamReader xml(&stream);
            imported = parseKeePassXml(xml, MaxImportRecords, nullptr);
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

ImportedRecords readKeePassXml(QIODevice& device, DatabaseXml* database, std::size_t maxRecords)
{
    QXmlStreamReader xml(&device);
    return parseKeePassXml(xml, maxRecords, database);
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
