// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The entries of a KeePass database (.kdbx), read into records as an
// import reads KeePass's XML export, with the key the user gives.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "kdbx_open.h"
#include "keepass_xml_reader.h"
#include "secure_bytes.h"
#include "site_import.h"

namespace karvel::kdbx {

// What the content of a database may take once inflated, checked as it is
// read: a file of a few hundred KiB can inflate to many GiB.
struct ContentLimits {
    // What the import holds: one value at most as large as an export, the
    // entries kept four times that. The XML itself is not bounded but by
    // `inflatedBytes`: what is passed over (history, attachments, the
    // recycle bin) is never held, and a database of 100,000 entries with
    // their history holds twice an export's XML.
    std::uint64_t valueBytes = MaxImportBytes;
    std::uint64_t keptBytes = MaxImportBytes * 4;
    // The attachments before the XML (version 4 keeps them there; they are
    // passed over) and the XML together: a bound on the time.
    std::uint64_t inflatedBytes = std::uint64_t(1) << 30;
    std::size_t records = MaxImportRecords;
};

// Reads `file` opened by `compositeKey` (compositeKey() of kdbx_key.h):
// every entry outside the recycle bin, without its history, as
// ImportFormat::KeePassDatabase; its attachments counted, not read.
// Nothing of the content is trusted before the whole of it has been checked.
// Throws KdbxError: WrongKey, Damaged (a byte changed or missing after the
// header, or in it where its hash or HMAC tells), or what readHeader() and
// transformedKey() throw; ImportError: for XML that is not KeePass's, more
// entries than the limit (TooManyRecords), content inflating beyond it
// (TooLarge).
ImportedRecords readKdbx(std::span<const unsigned char> file, const SecureBytes& compositeKey,
                         const KdfLimits& kdfLimits = {}, const ContentLimits& contentLimits = {});

// Whether the file chosen for an import is a KeePass database, by its
// signature whatever its name: a database is read with its key, an export
// as it is. Reads its first bytes only. Throws ImportError.
bool isKdbxFile(const std::filesystem::path& path);

// A database file larger than this is refused before it is read: it is held
// whole while its blocks are checked and decrypted. Four times an export's
// bound, for the databases that keep their attachments or are not
// compressed.
inline constexpr std::uintmax_t MaxDatabaseBytes = MaxImportBytes * 4;

// The database under `path`, read whole once, from one descriptor, as an
// export is: refused beyond MaxDatabaseBytes (TooLarge) and when it changed
// while it was read. Throws ImportError.
std::vector<unsigned char> readKdbxFile(const std::filesystem::path& path);

} // namespace karvel::kdbx
