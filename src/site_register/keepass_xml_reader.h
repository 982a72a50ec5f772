// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// KeePass 2 XML read as it streams in: the XML export of KeePass's programs
// and the XML inside their databases, through one mapping, so that the two
// cannot drift apart.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "site_import.h"

class QIODevice;

namespace karvel {

// What the XML inside a KeePass database holds beside an export's.
class DatabaseXml {
public:
    virtual ~DatabaseXml() = default;
    // The values the database protects (Protected="True"): base64 of the
    // value XORed with a stream its key starts. `value`, decoded, is XORed
    // with the stream's next bytes; a value may come in several pieces, in
    // order. Every protected value passes here in the document's order,
    // imported or not (history, recycle bin, attachments kept in Meta), or
    // the values after it come out wrong.
    virtual void unmask(std::span<unsigned char> value) = 0;
    // Meta's HeaderHash, decoded: version 3.1's check of its header, which
    // nothing else checks. It comes before any entry.
    virtual void headerHash(std::span<const unsigned char> hash) = 0;
};

// What the reading may hold. The records kept are bounded in number and in
// text, whatever the size of the XML: what is passed over (history,
// attachments, the recycle bin's values, comments) is never held whole.
struct KeePassXmlLimits {
    std::size_t records = MaxImportRecords;
    // One value of an entry.
    std::uint64_t valueBytes = MaxImportBytes;
    // The values of the entries kept, together.
    std::uint64_t keptBytes = MaxImportBytes;
};

// A tag with its attributes, a comment or a processing instruction longer
// than this is refused (ImportError::Problem::OutsizedXml): the parser would
// hold it whole. No KeePass file has one of more than a few hundred bytes.
inline constexpr std::size_t MaxXmlMarkupBytes = std::size_t(1) << 20;
// Elements nested deeper than this are refused the same way: KeePass's
// groups go a few dozen deep at most.
inline constexpr std::size_t MaxXmlDepth = 4096;

// Every Entry of every Group (groups flattened), its history and the
// recycle bin left out: the five fields, and what else it holds added to the
// notes under its key. `database` is given for a database's XML; without it
// (an export, whose values are in clear) a value is taken as it is written.
// A DOCTYPE is refused before anything it declares can be expanded, and with
// it every entity. Throws ImportError (BrokenXml, XmlDeclarations,
// NotKeePassXml, OutsizedXml, TooLarge, TooManyRecords), and what `database`
// throws.
ImportedRecords readKeePassXml(QIODevice& device, DatabaseXml* database, const KeePassXmlLimits& limits = {});
ImportedRecords parseKeePassXml(std::string_view text, const KeePassXmlLimits& limits = {});

} // namespace karvel
