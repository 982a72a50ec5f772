// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records' history, beside the table `site` in the same image: what a
// merge of two replicas of one register needs to tell an added record from a
// deleted one, and a change made on one machine from two made apart.
//
//   record_version (site_rowid, id, versions, written_hlc, written_by,
//                   also_written, other_version_of, field_writes)
//   removed_record (id, versions)
//   machine (id, name)
//   register_clock (hlc)
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "change_stamp.h"
#include "field_writes.h"
#include "site_record.h"

struct sqlite3;
struct sqlite3_stmt;

namespace karvel {

// A record's identity: 16 random bytes, given at its first write and kept
// for good, the same on every machine the register travels to.
using RecordId = std::array<unsigned char, 16>;
std::string hexOf(const RecordId& id);
std::optional<RecordId> recordIdFromHex(std::string_view hex);

// What a record has been through: every change of it its replica has seen (its
// own and those merges brought), the stamp of the change that wrote what it
// holds now, the stamps of other changes made apart that wrote the very
// same values, and, for the other version of a record that two machines
// changed apart, that record's identity.
struct RecordHistory {
    RecordId id{};
    Versions versions;
    ChangeStamp written;
    Versions alsoWritten;
    std::optional<RecordId> otherVersionOf;
    // What wrote each field (see encodedWrites); empty when every field was
    // written by `written` and `alsoWritten` together, as the row holds it.
    std::vector<unsigned char> fieldWrites;
};

// What wrote each field of the row `row`, whose history is `history`.
// Throws DatabaseError for writes that cannot be read.
FieldWrites fieldWritesOf(const RecordHistory& history, const SiteRecord& row);

// The history tables of one database, reached through its connection (which
// the table of sites owns); a history's key is its record's row id. Errors
// of the database come out as DatabaseError.
class RecordHistories {
public:
    explicit RecordHistories(sqlite3* db)
        : db_(db)
    {
    }

    // Whether the tables are there: a table written by a build that kept no
    // history has none.
    bool exist() const;
    // Makes the tables that are missing, and the column of the fields'
    // writes a table written by an earlier build lacks.
    void make();
    // Only the column: a table opened for reading is read as this build
    // reads any.
    void addFieldWritesColumn();
    // Whether the histories are those of exactly the records at
    // `bookmarks` (ascending): what a build that kept no history wrote
    // breaks that.
    bool keyedBy(std::span<const RecordBookmark> bookmarks) const;
    // Makes the tables, and brings them in line with the records after a
    // build that kept no history wrote: the history of a record it deleted
    // goes with the deleted, and a record it added gets one, stamped
    // `stamp`.
    void complete(ChangeStamp stamp);

    // The first history of a new record.
    static RecordHistory first(ChangeStamp stamp);
    // The history of the record at `bookmark`, none for a record without
    // one.
    std::optional<RecordHistory> of(RecordBookmark bookmark) const;
    // What the history of the record at `bookmark` becomes when it is
    // deleted by hand, stamped `stamp`; its other versions become records in
    // their own right. Throws BookmarkNotFound for a record without a
    // history.
    RecordHistory deletedByHand(RecordBookmark bookmark, ChangeStamp stamp);
    // The same when it is changed by hand from `before` (as the row holds it)
    // to `after`: the fields changed are written by `stamp`, the others
    // kept.
    RecordHistory changedByHand(RecordBookmark bookmark, ChangeStamp stamp, const SiteRecord& before,
                                const SiteRecord& after);
    void write(RecordBookmark bookmark, const RecordHistory& history, bool replacing);
    void erase(RecordBookmark bookmark);
    std::optional<RecordBookmark> bookmarkOf(const RecordId& id) const;

    void putRemoved(const RecordId& id, const Versions& versions);
    void dropRemoved(const RecordId& id);
    void visitRemoved(const std::function<void(const RecordId& id, const Versions& versions)>& visit) const;

    // The latest stamp the register has seen (0 for none).
    std::uint64_t clock() const;
    void observe(std::uint64_t clock);
    void nameMachine(MachineId machine, const std::string& name);
    std::string machineName(MachineId machine) const;
    void visitMachines(const std::function<void(MachineId machine, const std::string& name)>& visit) const;

    // The columns of record_version, in its order from `site_rowid` on, as
    // the walks of the table of sites read them beside a record.
    static constexpr const char* Columns
        = "site_rowid, id, versions, written_hlc, written_by, also_written, other_version_of, field_writes";
    // A history read from `first` on: id, versions, written hlc and machine,
    // also written, other version of, field writes.
    static RecordHistory read(sqlite3_stmt* row, int first);
    static RecordId readId(sqlite3_stmt* row, int column);

private:
    sqlite3* db_;
};

} // namespace karvel
