// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What wrote each of a record's five fields. A change made by hand writes
// the fields it changed and keeps the others as they were; two machines that
// changed different fields of one record apart then made no conflict, and
// the merge takes each field on its own: a value stays unless the other side
// has seen the change that wrote it and no longer holds it, as for whole
// records. A change also marks the fields it kept, weakly: a kept value
// gives way to a value changed apart, but brings the record back, whole,
// from a deletion that did not see the change, as a change of the record
// always has.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "change_stamp.h"
#include "site_record.h"

namespace karvel {

inline constexpr std::size_t FieldCount = 5;

struct FieldWrite {
    ChangeStamp stamp;
    bool changed = true; // false: kept as it was by a change of other fields
    std::string value;
    bool operator==(const FieldWrite&) const = default;
};

// Each field's writes that no change seen has replaced, by stamp.
using FieldWrites = std::array<std::vector<FieldWrite>, FieldCount>;

std::string& fieldOf(SiteRecord& record, std::size_t field);
const std::string& fieldOf(const SiteRecord& record, std::size_t field);

// A row whose history keeps no writes of its own: every field written by
// each of `stamps`, as the row holds it (what every build before this one
// wrote, and still the form of a record whose fields were all written
// together).
FieldWrites wholeRecordWrites(const SiteRecord& row, const Versions& stamps);

// As the register keeps them beside a row: each write's stamp as its place
// among `seen` (where every one of them is), and its value only where it is
// not the row's own. Empty when `writes` are the whole row's, written by
// `whole`'s stamps together.
std::vector<unsigned char> encodedWrites(const FieldWrites& writes, const Versions& seen, const Versions& whole,
                                         const SiteRecord& row);
// Throws std::invalid_argument for bytes that are not such writes.
FieldWrites decodedWrites(std::span<const unsigned char> bytes, const Versions& seen, const SiteRecord& row);

} // namespace karvel
