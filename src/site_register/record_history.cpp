// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_history.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <sodium.h>

#include "register_error.h"
#include "sqlite_statements.h"

namespace karvel {

using namespace sqlite;

namespace {

// Each site row has at most one record_version row, keyed by its rowid; removed_record keeps the
// versions of records gone, machine the names of machines, register_clock a single clock value. IF
// NOT EXISTS lets make run again on a register that already has them.
constexpr const char* HistorySql = "CREATE TABLE IF NOT EXISTS record_version (site_rowid INTEGER PRIMARY KEY, "
                                   "id BLOB NOT NULL UNIQUE, versions BLOB NOT NULL, written_hlc INTEGER NOT NULL, "
                                   "written_by INTEGER NOT NULL, also_written BLOB, other_version_of BLOB, "
                                   "field_writes BLOB);"
                                   "CREATE TABLE IF NOT EXISTS removed_record (id BLOB PRIMARY KEY, "
                                   "versions BLOB NOT NULL);"
                                   "CREATE TABLE IF NOT EXISTS machine (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                                   "CREATE TABLE IF NOT EXISTS register_clock (hlc INTEGER NOT NULL);"
                                   // A record changed by hand frees its other versions: without this index
                                   // that is a scan of every history at every save. Partial, it holds only
                                   // the few other versions, so the sealed image barely grows; SQLite keeps
                                   // it up to date in any build that writes the file.
                                   "CREATE INDEX IF NOT EXISTS record_version_other_version_of "
                                   "ON record_version (other_version_of) WHERE other_version_of IS NOT NULL";

// SQLite keeps 64-bit integers signed: the bits of stamps and machines are
// kept as they are.
sqlite3_int64 asStored(std::uint64_t value)
{
    // The cast keeps the bits: 2^63 is stored as the lowest signed value and asRead gives 2^63
    // back.
    return static_cast<sqlite3_int64>(value);
}

std::uint64_t asRead(sqlite3_int64 value)
{
    return static_cast<std::uint64_t>(value);
}

// One statement, bound by `bind`, run to its end with `row` called on each
// row; finalized however it ends.
void run(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind,
         const std::function<void(sqlite3_stmt*)>& row = {})
{
    OneWalk statement;
    if (sqlite3_prepare_v2(db, sql, -1, &statement.stmt, nullptr) != SQLITE_OK)
        fail(db, "cannot prepare a statement");
    // An empty bind or row function is simply not called.
    if (bind)
        bind(statement.stmt);
    int rc;
    while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW)
        if (row)
            row(statement.stmt);
    // Any end other than SQLITE_DONE, such as a plain INSERT hitting a row already there, goes to
    // fail.
    if (rc != SQLITE_DONE)
        fail(db, "cannot keep the records' history");
}

void execute(sqlite3* db, const char* sql)
{
    // The SQL itself is passed to fail as what could not be run.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sql);
}

void bindBlob(sqlite3_stmt* stmt, int index, const void* data, std::size_t size)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which bindVersions needs: its vector
    // is gone before the statement runs.
    sqlite3_bind_blob64(stmt, index, data, size, SQLITE_TRANSIENT);
}

void bindId(sqlite3_stmt* stmt, int index, const RecordId& id)
{
    bindBlob(stmt, index, id.data(), id.size());
}

void bindVersions(sqlite3_stmt* stmt, int index, const Versions& versions)
{
    const std::vector<unsigned char> bytes = versions.encoded();
    bindBlob(stmt, index, bytes.data(), bytes.size());
}

Versions versionsIn(sqlite3_stmt* stmt, int column)
{
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
    // NULL and empty blobs both give a null pointer, decoded as zero bytes.
    return Versions::decoded({bytes, static_cast<std::size_t>(bytes ? sqlite3_column_bytes(stmt, column) : 0)});
}

RecordId freshId()
{
    RecordId id{};
    randombytes_buf(id.data(), id.size());
    return id;
}

} // namespace

std::string hexOf(const RecordId& id)
{
    // One byte more for the NUL that sodium_bin2hex writes, dropped below.
    std::string hex(id.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), id.data(), id.size());
    hex.pop_back(); // the terminating NUL
    return hex;
}

std::optional<RecordId> recordIdFromHex(std::string_view hex)
{
    RecordId id{};
    std::size_t length = 0;
    const char* end = nullptr;
    // The text must be exactly twice the id's size in hex digits, with no separators, every one
    // consumed and every byte filled; e.g. 31 digits, or 32 with a space among them, give none.
    if (hex.size() != id.size() * 2
        || sodium_hex2bin(id.data(), id.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0
        || length != id.size() || end != hex.data() + hex.size())
        return std::nullopt;
    return id;
}

RecordId RecordHistories::readId(sqlite3_stmt* row, int column)
{
    RecordId id{};
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, column));
    // A NULL blob, or one of another size, is not copied into the id.
    if (bytes && sqlite3_column_bytes(row, column) == static_cast<int>(id.size()))
        std::copy(bytes, bytes + id.size(), id.begin());
    return id;
}

RecordHistory RecordHistories::read(sqlite3_stmt* row, int first)
{
    // The columns, from first on, are read in the SELECT's order: id, versions, written_hlc,
    // written_by, also_written, other_version_of, field_writes.
    RecordHistory history{readId(row, first),
                          versionsIn(row, first + 1),
                          {asRead(sqlite3_column_int64(row, first + 2)), asRead(sqlite3_column_int64(row, first + 3))},
                          versionsIn(row, first + 4),
                          std::nullopt,
                          {}};
    if (sqlite3_column_type(row, first + 5) != SQLITE_NULL)
        history.otherVersionOf = readId(row, first + 5);
    // NULL field_writes leaves the list empty, which fieldWritesOf reads as a record written
    // whole.
    if (const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, first + 6)))
        history.fieldWrites.assign(bytes, bytes + sqlite3_column_bytes(row, first + 6));
    return history;
}

FieldWrites fieldWritesOf(const RecordHistory& history, const SiteRecord& row)
{
    // No field writes kept: every field counts as written by the written stamp together with the
    // also-written ones.
    if (history.fieldWrites.empty())
        return wholeRecordWrites(row, Versions(history.written).joined(history.alsoWritten));
    try {
        return decodedWrites(history.fieldWrites, history.versions, row);
    } catch (const std::invalid_argument& error) {
        // Field writes that do not decode are reported as a damaged database, not as a bad
        // argument.
        throw DatabaseError(error.what());
    }
}

bool RecordHistories::exist() const
{
    bool found = false;
    // The other readers check this first, so a register without history tables reads as empty
    // instead of failing.
    run(db_, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'record_version'", {},
        [&found](sqlite3_stmt*) { found = true; });
    return found;
}

void RecordHistories::make()
{
    execute(db_, HistorySql);
    // Run after the CREATE: a table made by an earlier build gains the column, and one just made
    // already has it.
    addFieldWritesColumn();
}

void RecordHistories::addFieldWritesColumn()
{
    bool has = false;
    run(db_, "SELECT 1 FROM pragma_table_info('record_version') WHERE name = 'field_writes'", {},
        [&has](sqlite3_stmt*) { has = true; });
    // Earlier builds write their rows with the columns they know: the rows
    // they write read as written whole, as they were.
    if (!has && exist())
        execute(db_, "ALTER TABLE record_version ADD COLUMN field_writes BLOB");
}

bool RecordHistories::keyedBy(std::span<const RecordBookmark> bookmarks) const
{
    std::size_t at = 0;
    bool same = true;
    run(db_, "SELECT site_rowid FROM record_version ORDER BY site_rowid", {}, [&](sqlite3_stmt* row) {
        // Rowids come in ascending order and are matched one to one, so bookmarks must be sorted
        // the same way and be exactly as many.
        same = same && at < bookmarks.size() && bookmarks[at] == sqlite3_column_int64(row, 0);
        ++at;
    });
    return same && at == bookmarks.size();
}

void RecordHistories::complete(ChangeStamp stamp)
{
    make();
    // Histories whose site row is gone move to removed_record before they are deleted; INSERT OR
    // IGNORE keeps an entry already there for the same id.
    execute(db_, "INSERT OR IGNORE INTO removed_record (id, versions) SELECT id, versions FROM record_version "
                 "WHERE site_rowid NOT IN (SELECT rowid FROM site)");
    execute(db_, "DELETE FROM record_version WHERE site_rowid NOT IN (SELECT rowid FROM site)");
    std::vector<RecordBookmark> without;
    // The rows lacking a history are gathered first and written after, so nothing is inserted into
    // record_version while this SELECT walks over it.
    run(db_, "SELECT rowid FROM site WHERE rowid NOT IN (SELECT site_rowid FROM record_version)", {},
        [&without](sqlite3_stmt* row) { without.push_back(sqlite3_column_int64(row, 0)); });
    for (RecordBookmark bookmark : without)
        write(bookmark, RecordHistory{freshId(), Versions(stamp), stamp, Versions(), std::nullopt, {}}, false);
}

RecordHistory RecordHistories::first(ChangeStamp stamp)
{
    // The same history complete gives a row without one, unwritten.
    return {freshId(), Versions(stamp), stamp, Versions(), std::nullopt, {}};
}

std::optional<RecordHistory> RecordHistories::of(RecordBookmark bookmark) const
{
    std::optional<RecordHistory> history;
    run(
        db_,
        "SELECT id, versions, written_hlc, written_by, also_written, other_version_of, field_writes "
        "FROM record_version "
        "WHERE site_rowid = ?1",
        [bookmark](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 1, bookmark); },
        [&history](sqlite3_stmt* row) { history = read(row, 0); });
    // site_rowid is the primary key, so at most one row is found.
    return history;
}

namespace {

// The other versions of a record changed or deleted by hand are records of
// their own from then on: each one's fields written by its own stamps
// together, as the user sees it.
constexpr const char* FreeOtherVersionsSql
    = "UPDATE record_version SET other_version_of = NULL, field_writes = NULL WHERE other_version_of = ?1";

} // namespace

RecordHistory RecordHistories::deletedByHand(RecordBookmark bookmark, ChangeStamp stamp)
{
    std::optional<RecordHistory> history = of(bookmark);
    if (!history)
        throw BookmarkNotFound();
    history->versions.add(stamp);
    // A deleted other version just stops being one; a record deleted in its own right frees all
    // its other versions. The history is returned with the stamp added, and is not written here.
    if (history->otherVersionOf)
        history->otherVersionOf.reset();
    else
        run(db_, FreeOtherVersionsSql, [&history](sqlite3_stmt* stmt) { bindId(stmt, 1, history->id); });
    return *history;
}

RecordHistory RecordHistories::changedByHand(RecordBookmark bookmark, ChangeStamp stamp, const SiteRecord& before,
                                             const SiteRecord& after)
{
    std::optional<RecordHistory> history = of(bookmark);
    if (!history)
        throw BookmarkNotFound();
    if (history->otherVersionOf) {
        // Changed by hand, the other version of a record is a record in its
        // own right, all of it written now.
        history->versions.add(stamp);
        history->written = stamp;
        history->alsoWritten = Versions();
        history->otherVersionOf.reset();
        history->fieldWrites.clear();
        return *history;
    }
    const FieldWrites was = fieldWritesOf(*history, before);
    FieldWrites now;
    for (std::size_t field = 0; field < FieldCount; ++field) {
        const std::string& value = fieldOf(after, field);
        if (value != fieldOf(before, field)) {
            // A changed field gets one write: the stamp, marked changed, with the new value.
            now[field].push_back({stamp, true, value});
            continue;
        }
        // Kept: it still stands on the changes that wrote it; what was kept
        // before is kept now, and a value the row did not show is seen and
        // replaced.
        for (const FieldWrite& write : was[field])
            if (write.changed && write.value == value)
                now[field].push_back(write);
        // E.g. a field written "x" by s1 (changed) and seen at s2, kept as "x" at s3: s1 stays, s2
        // goes, and s3 is added as seen.
        now[field].push_back({stamp, false, value});
    }
    history->versions.add(stamp);
    history->written = stamp;
    history->alsoWritten = Versions();
    // Encoded against the versions with the stamp added, the stamp alone standing for the write.
    history->fieldWrites = encodedWrites(now, history->versions, Versions(stamp), after);
    // The record's own other versions become records of their own, as they do when it is deleted.
    run(db_, FreeOtherVersionsSql, [&history](sqlite3_stmt* stmt) { bindId(stmt, 1, history->id); });
    return *history;
}

void RecordHistories::write(RecordBookmark bookmark, const RecordHistory& history, bool replacing)
{
    // replacing picks INSERT OR REPLACE, which overwrites the row with the same site_rowid or id;
    // otherwise a row already there makes run fail.
    run(db_,
        replacing ? "INSERT OR REPLACE INTO record_version (site_rowid, id, versions, written_hlc, written_by, "
                    "also_written, other_version_of, field_writes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                  : "INSERT INTO record_version (site_rowid, id, versions, written_hlc, written_by, "
                    "also_written, other_version_of, field_writes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        [&](sqlite3_stmt* stmt) {
            sqlite3_bind_int64(stmt, 1, bookmark);
            bindId(stmt, 2, history.id);
            bindVersions(stmt, 3, history.versions);
            sqlite3_bind_int64(stmt, 4, asStored(history.written.hlc));
            sqlite3_bind_int64(stmt, 5, asStored(history.written.machine));
            // Parameters left unbound are NULL: empty also-written versions, no other-version-of
            // and no field writes are stored as NULL, and read() turns each back.
            if (!history.alsoWritten.empty())
                bindVersions(stmt, 6, history.alsoWritten);
            if (history.otherVersionOf)
                bindId(stmt, 7, *history.otherVersionOf);
            if (!history.fieldWrites.empty())
                bindBlob(stmt, 8, history.fieldWrites.data(), history.fieldWrites.size());
        });
}

void RecordHistories::erase(RecordBookmark bookmark)
{
    run(db_, "DELETE FROM record_version WHERE site_rowid = ?1",
        [bookmark](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 1, bookmark); });
}

std::optional<RecordBookmark> RecordHistories::bookmarkOf(const RecordId& id) const
{
    std::optional<RecordBookmark> bookmark;
    // A register without history tables gives none instead of an error.
    if (!exist())
        return bookmark;
    run(
        db_, "SELECT site_rowid FROM record_version WHERE id = ?1", [&id](sqlite3_stmt* stmt) { bindId(stmt, 1, id); },
        [&bookmark](sqlite3_stmt* row) { bookmark = sqlite3_column_int64(row, 0); });
    return bookmark;
}

void RecordHistories::putRemoved(const RecordId& id, const Versions& versions)
{
    // A record removed again replaces the versions kept for its id.
    run(db_, "INSERT OR REPLACE INTO removed_record (id, versions) VALUES (?1, ?2)", [&](sqlite3_stmt* stmt) {
        bindId(stmt, 1, id);
        bindVersions(stmt, 2, versions);
    });
}

void RecordHistories::dropRemoved(const RecordId& id)
{
    run(db_, "DELETE FROM removed_record WHERE id = ?1", [&](sqlite3_stmt* stmt) { bindId(stmt, 1, id); });
}

void RecordHistories::visitRemoved(const std::function<void(const RecordId& id, const Versions& versions)>& visit) const
{
    if (!exist())
        return;
    run(db_, "SELECT id, versions FROM removed_record", {},
        [&visit](sqlite3_stmt* row) { visit(readId(row, 0), versionsIn(row, 1)); });
}

std::uint64_t RecordHistories::clock() const
{
    if (!exist())
        return 0;
    std::uint64_t hlc = 0;
    // max over an empty table is NULL, which sqlite3_column_int64 reads as 0.
    run(db_, "SELECT max(hlc) FROM register_clock", {},
        [&hlc](sqlite3_stmt* row) { hlc = asRead(sqlite3_column_int64(row, 0)); });
    return hlc;
}

void RecordHistories::observe(std::uint64_t clock)
{
    // The clock only moves forward; compared unsigned, as kept.
    if (clock <= this->clock())
        return;
    // The table holds one row: the old value goes before the new one is put in.
    execute(db_, "DELETE FROM register_clock");
    run(db_, "INSERT INTO register_clock (hlc) VALUES (?1)",
        [clock](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 1, asStored(clock)); });
}

void RecordHistories::nameMachine(MachineId machine, const std::string& name)
{
    // Naming a machine again replaces its name.
    run(db_, "INSERT OR REPLACE INTO machine (id, name) VALUES (?1, ?2)", [&](sqlite3_stmt* stmt) {
        sqlite3_bind_int64(stmt, 1, asStored(machine));
        bindText(db_, stmt, 2, name);
    });
}

std::string RecordHistories::machineName(MachineId machine) const
{
    // An unknown machine, or a register without history tables, gives an empty name.
    std::string name;
    if (!exist())
        return name;
    run(
        db_, "SELECT name FROM machine WHERE id = ?1",
        [machine](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 1, asStored(machine)); },
        [&name](sqlite3_stmt* row) { name = columnText(row, 0); });
    return name;
}

void RecordHistories::visitMachines(const std::function<void(MachineId machine, const std::string& name)>& visit) const
{
    if (!exist())
        return;
    run(db_, "SELECT id, name FROM machine", {},
        [&visit](sqlite3_stmt* row) { visit(asRead(sqlite3_column_int64(row, 0)), columnText(row, 1)); });
}

} // namespace karvel
