// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "site_table.h"

namespace karvel {

// What a merge did, or would do, to our register.
struct MergeSummary {
    std::size_t added = 0; // records of theirs ours did not hold
    std::size_t changed = 0; // records theirs changed later, or more recently apart
    std::size_t deleted = 0; // records theirs deleted after their last change
    std::size_t conflicts = 0; // versions changed apart, kept as records of their own
    bool anything = false; // whether the table changes at all (histories included)

    // What two merges did, one after the other.
    MergeSummary& operator+=(const MergeSummary& more)
    {
        added += more.added;
        changed += more.changed;
        deleted += more.deleted;
        conflicts += more.conflicts;
        anything = anything || more.anything;
        return *this;
    }
};

// Merges the records of `theirs` into `ours`, record by record:
// - a record added on either side is in the result;
// - a record changed on one side only takes that change; deleted on one
//   side and untouched on the other is deleted; deleted on one side and
//   changed on the other keeps the change;
// - a record changed on both sides apart keeps both: the newer (by its
//   stamp) as the record itself, the other as a record of its own whose notes
//   begin with a French line saying it is the other version, from which
//   machine and when; changed apart to the same values, it stays one record.
//   An other version changed or deleted by hand, or whose record was, is a
//   record of its own from then on, its change or deletion merged like any.
// The result depends only on what both held: merging A into B and B into A
// give the same records, merging again changes nothing, and three replicas
// merged in any order give the same records. A record that `theirs` holds
// without an identity (written by a build that kept none) is added unless
// ours holds one just like it. In one transaction of `ours`; `writer`
// stamps the identities ours gets if it had none.
MergeSummary mergeInto(SiteTable& ours, const SiteTable& theirs, const SiteTable::Writer& writer);

// What mergeInto would do, without doing it.
MergeSummary previewMerge(const SiteTable& ours, const SiteTable& theirs);

} // namespace karvel
