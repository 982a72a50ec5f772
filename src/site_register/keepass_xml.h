// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// KeePass 2 XML as KARVEL writes it: one mapping of the five fields (and a
// one-time code found in the notes) for the XML export and the database.
#include <functional>
#include <span>

#include "site_record.h"

class QIODevice;

namespace karvel {

// Every record to write, each passed in turn to the visitor it is given.
using RecordWalk = std::function<void(const std::function<void(const SiteRecord&)>& visit)>;

// What a database's XML has that an export's lacks: its protected values
// masked with the database's stream, in the document's order.
class ValueMasking {
public:
    virtual ~ValueMasking() = default;
    // XORs `value` with the stream's next bytes.
    virtual void mask(std::span<unsigned char> value) = 0;
};

// The XML of every record to `out`: for an export (no `database`) values
// in clear and times as text, for a database the password and the one-time
// code masked and times as version 4 writes them. Throws ExportError for a
// record that XML cannot carry.
void writeKeePassXml(QIODevice& out, const RecordWalk& records, ValueMasking* database);

} // namespace karvel
