// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace karvel {

class SiteTable;

// The exports KARVEL writes: what KeePassXC reads back.
enum class ExportFormat { KeePassXcCsv, KeePassXml };

// A record holds what the format cannot carry (XML has no NUL and no other
// control character but tab and line breaks): nothing was written.
class ExportError : public std::runtime_error {
public:
    ExportError(std::string site, const std::string& what)
        : std::runtime_error(what)
        , site_(std::move(site))
    {
    }
    const std::string& site() const noexcept { return site_; }

private:
    std::string site_;
};

// The whole register in the format, passwords in clear. The address is
// written as Go opens it ("http://" and the address), which an import takes
// off again. Throws ExportError.
std::string exportText(const SiteTable& table, ExportFormat format);

// The same, written owner-only and atomically (the name replaced, never
// written through a link). Throws ExportError or platform::FileIoError.
void exportToFile(const SiteTable& table, ExportFormat format, const std::filesystem::path& path);

} // namespace karvel
