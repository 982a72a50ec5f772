// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The entries of a KeePass database (.kdbx), read into records as an
// import reads KeePass's XML export, with the key the user gives.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "kdbx_open.h"
#include "secure_bytes.h"
#include "site_import.h"

namespace karvel::kdbx {

// What the content of a database may take once inflated, checked as it is
// read: a file of a few hundred KiB can inflate to many GiB.
struct ContentLimits {
    // Its XML, about the size of the database's XML export: refused where
    // an export is. What the import holds is bounded by it, as for an export.
    std::uint64_t xmlBytes = MaxImportBytes;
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

// The database under `path`, read whole once, from one descriptor, as an
// export is: refused beyond MaxImportBytes (TooLarge) and when it changed
// while it was read. Throws ImportError.
std::vector<unsigned char> readKdbxFile(const std::filesystem::path& path);

} // namespace karvel::kdbx
