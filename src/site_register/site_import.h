// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/file_io.h"
#include "site_record.h"

namespace karvel {

class SiteTable;

// The exports KARVEL reads, recognised by the columns of their first line
// (CSV) or their root element (XML); and KeePass databases, read with their
// key (kdbx_content.h).
enum class ImportFormat { KeePassXcCsv, BitwardenCsv, FirefoxCsv, ChromeCsv, KeePassXml, KeePassDatabase };

// Why a file cannot be imported; nothing was read into the register.
class ImportError : public std::runtime_error {
public:
    enum class Problem {
        Unreadable, // code() says why
        NotAPlainFile, // kind() says what is there
        ChangedWhileRead,
        TooLarge,
        TooManyRecords,
        NotUtf8,
        UnknownFormat,
        BrokenCsv,
        IncompleteRecord, // a row with fewer fields than the header: a file cut short
        BrokenXml,
        XmlDeclarations, // a DOCTYPE, which no export has, and with it entities
        NotKeePassXml,
        OutsizedXml, // markup the parser would hold whole, or nested beyond reason
    };
    ImportError(Problem problem, const std::string& what, std::size_t line = 0)
        : std::runtime_error(what)
        , problem_(problem)
        , line_(line)
    {
    }
    Problem problem() const noexcept { return problem_; }
    std::size_t line() const noexcept { return line_; } // 0 when no line is at fault
    std::error_code code() const noexcept { return code_; }
    platform::FileKind kind() const noexcept { return kind_; }

    // The columns of a header that is no known export's (none for an empty
    // file).
    const std::vector<std::string>& columns() const noexcept { return columns_; }

    static ImportError unreadable(const platform::FileIoError& error);
    static ImportError unknownHeader(std::vector<std::string> columns);
    static ImportError notAPlainFile(const platform::NotAPlainFile& error);
    // Why the file to import could not be read whole, whichever of
    // FileIoError's kinds: not a plain file, too large, changed meanwhile,
    // or unreadable.
    static ImportError ofFile(const platform::FileIoError& error);

private:
    Problem problem_;
    std::size_t line_;
    std::error_code code_;
    platform::FileKind kind_ = platform::FileKind::Other;
    std::vector<std::string> columns_;
};

struct ImportedRecords {
    ImportFormat format;
    std::vector<SiteRecord> records;
    // Left out: what a tool keeps beside logins (notes, cards, Firefox's own
    // sync key), and the entries of KeePass's recycle bin.
    std::size_t notLogins = 0;
    std::size_t inRecycleBin = 0;
    // The files attached to the records read (KeePass's attachments), which
    // KARVEL has no field for.
    std::size_t attachments = 0;
};

// The CSV exports KARVEL reads, each with the columns it cannot do without,
// in the order they are tried.
struct CsvColumns {
    ImportFormat format;
    std::vector<std::string> required;
};
std::vector<CsvColumns> knownCsvFormats();

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t MaxImportBytes = std::uintmax_t(64) << 20;
// More records than this are refused as they are read: with the cap on the
// file, what an import holds in memory is bounded whatever the input.
inline constexpr std::size_t MaxImportRecords = 2'000'000;

// Reads an export of another password tool into the five fields: title or
// name to the site (for Firefox the host of the address), the address
// without a leading "http://" (Go puts it back; any other scheme stays), the
// user name, the password, the notes; what a format has beyond these (a TOTP
// secret, custom fields) is added to the notes under a French label. The
// file is read once, from one descriptor, and refused if it changed
// meanwhile; an XML file with a DOCTYPE is refused before anything in it is
// expanded. Throws ImportError, or std::bad_alloc when memory runs out.
ImportedRecords readImportFile(const std::filesystem::path& path);
ImportedRecords parseImport(std::string_view bytes, std::size_t maxRecords = MaxImportRecords);

// What tells a record already in the table: its site, address and user
// name.
using RecordKeys = std::set<std::tuple<std::string, std::string, std::string>>;
RecordKeys recordKeys(const SiteTable& table);

// The records already in the table (or among the keys taken from it).
std::vector<bool> alreadyPresent(const RecordKeys& present, const std::vector<SiteRecord>& records);
std::vector<bool> alreadyPresent(const SiteTable& table, const std::vector<SiteRecord>& records);

} // namespace karvel
