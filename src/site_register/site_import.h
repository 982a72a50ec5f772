// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "site_record.h"

namespace karvel {

class SiteTable;

// The exports KARVEL reads, recognised by their first line.
enum class ImportFormat { KeePassXcCsv, BitwardenCsv, FirefoxCsv, ChromeCsv, KeePassXml };

// Why a file cannot be imported; nothing was read into the register.
class ImportError : public std::runtime_error {
public:
    enum class Problem { Unreadable, TooLarge, NotUtf8, UnknownFormat, BrokenCsv, BrokenXml, NotKeePassXml };
    ImportError(Problem problem, const std::string& what, std::size_t line = 0)
        : std::runtime_error(what)
        , problem_(problem)
        , line_(line)
    {
    }
    Problem problem() const noexcept { return problem_; }
    std::size_t line() const noexcept { return line_; } // 0 when no line is at fault

private:
    Problem problem_;
    std::size_t line_;
};

struct ImportedRecords {
    ImportFormat format;
    std::vector<SiteRecord> records;
};

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t MaxImportBytes = std::uintmax_t(64) << 20;

// Reads an export of another password tool into the five fields: title or
// name to the site (for Firefox the host of the address), the address
// without a leading "http://" (Go puts it back; any other scheme stays), the
// user name, the password, the notes; what a format has beyond these (a TOTP
// secret, custom fields) is added to the notes under a French label. Throws
// ImportError.
ImportedRecords readImportFile(const std::filesystem::path& path);
ImportedRecords parseImport(std::string_view bytes);

// The records already in the table: same site, address and user name.
std::vector<bool> alreadyPresent(const SiteTable& table, const std::vector<SiteRecord>& records);

} // namespace karvel
