// SPDX-License-Identifier: GPL-3.0-or-later
// The records' history, beside the table `site` in the same image: what a
// merge of two replicas of one register needs to tell an added record from a
// deleted one, and a change made on one machine from two made apart.
//
//   record_version (site_rowid, id, versions, written_hlc, written_by,
//                   also_written, other_version_of)
//   removed_record (id, versions)
//   machine (id, name)
//   register_clock (hlc)
#include <algorithm>

#include <sodium.h>

#include "site_table.h"
#include "sqlite_statements.h"

namespace karvel {

using namespace sqlite;

namespace {

constexpr const char* HistorySql = "CREATE TABLE IF NOT EXISTS record_version (site_rowid INTEGER PRIMARY KEY, "
                                   "id BLOB NOT NULL UNIQUE, versions BLOB NOT NULL, written_hlc INTEGER NOT NULL, "
                                   "written_by INTEGER NOT NULL, also_written BLOB, other_version_of BLOB);"
                                   "CREATE TABLE IF NOT EXISTS removed_record (id BLOB PRIMARY KEY, "
                                   "versions BLOB NOT NULL);"
                                   "CREATE TABLE IF NOT EXISTS machine (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                                   "CREATE TABLE IF NOT EXISTS register_clock (hlc INTEGER NOT NULL)";

// SQLite keeps 64-bit integers signed: the bits of stamps and machines are
// kept as they are.
sqlite3_int64 asStored(std::uint64_t value)
{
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
    struct Statement {
        sqlite3_stmt* stmt = nullptr;
        ~Statement() { sqlite3_finalize(stmt); }
    } statement;
    if (sqlite3_prepare_v2(db, sql, -1, &statement.stmt, nullptr) != SQLITE_OK)
        fail(db, "cannot prepare a statement");
    if (bind)
        bind(statement.stmt);
    int rc;
    while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW)
        if (row)
            row(statement.stmt);
    if (rc != SQLITE_DONE)
        fail(db, "cannot keep the records' history");
}

void bindBlob(sqlite3_stmt* stmt, int index, const void* data, std::size_t size)
{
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

RecordId idIn(sqlite3_stmt* stmt, int column)
{
    RecordId id{};
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
    if (bytes && sqlite3_column_bytes(stmt, column) == static_cast<int>(id.size()))
        std::copy(bytes, bytes + id.size(), id.begin());
    return id;
}

Versions versionsIn(sqlite3_stmt* stmt, int column)
{
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
    return Versions::decoded({bytes, static_cast<std::size_t>(bytes ? sqlite3_column_bytes(stmt, column) : 0)});
}

// A history read from `first` on: id, versions, written hlc and machine,
// also written, other version of.
RecordHistory historyIn(sqlite3_stmt* row, int first)
{
    RecordHistory history{idIn(row, first),
                          versionsIn(row, first + 1),
                          {asRead(sqlite3_column_int64(row, first + 2)), asRead(sqlite3_column_int64(row, first + 3))},
                          versionsIn(row, first + 4),
                          std::nullopt};
    if (sqlite3_column_type(row, first + 5) != SQLITE_NULL)
        history.otherVersionOf = idIn(row, first + 5);
    return history;
}

RecordId freshId()
{
    RecordId id{};
    randombytes_buf(id.data(), id.size());
    return id;
}

bool hasHistoryTables(sqlite3* db)
{
    bool found = false;
    run(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'record_version'", {},
        [&found](sqlite3_stmt*) { found = true; });
    return found;
}

} // namespace

std::string hexOf(const RecordId& id)
{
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
    if (hex.size() != id.size() * 2
        || sodium_hex2bin(id.data(), id.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0
        || length != id.size() || end != hex.data() + hex.size())
        return std::nullopt;
    return id;
}

void SiteTable::inOneTransaction(const std::function<void()>& work)
{
    execute("BEGIN");
    try {
        work();
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        orderLoaded_ = false; // read again: rows the rollback took back are gone
        readCountAndFirst();
        throw;
    }
}

void SiteTable::keepHistory(const Writer& writer)
{
    if (historyKept_)
        return;
    execute(HistorySql);
    sqlite3* db = db_.get();
    // Left by a build that kept no history: the history of rows it deleted
    // goes with the deleted, and rows it added get one.
    execute("INSERT OR IGNORE INTO removed_record (id, versions) SELECT id, versions FROM record_version "
            "WHERE site_rowid NOT IN (SELECT rowid FROM site)");
    execute("DELETE FROM record_version WHERE site_rowid NOT IN (SELECT rowid FROM site)");
    std::vector<RecordBookmark> without;
    run(db, "SELECT rowid FROM site WHERE rowid NOT IN (SELECT site_rowid FROM record_version)", {},
        [&without](sqlite3_stmt* row) { without.push_back(sqlite3_column_int64(row, 0)); });
    for (RecordBookmark bookmark : without)
        run(db,
            "INSERT INTO record_version (site_rowid, id, versions, written_hlc, written_by) VALUES (?1, ?2, ?3, ?4, "
            "?5)",
            [&](sqlite3_stmt* stmt) {
                sqlite3_bind_int64(stmt, 1, bookmark);
                bindId(stmt, 2, freshId());
                bindVersions(stmt, 3, Versions(writer.stamp));
                sqlite3_bind_int64(stmt, 4, asStored(writer.stamp.hlc));
                sqlite3_bind_int64(stmt, 5, asStored(writer.stamp.machine));
            });
    historyKept_ = true;
}

void SiteTable::recordWriter(const Writer& writer)
{
    observe(writer.stamp.hlc);
    nameMachine(writer.stamp.machine, writer.machineName);
}

std::uint64_t SiteTable::clock() const
{
    if (!hasHistoryTables(db_.get()))
        return 0;
    std::uint64_t hlc = 0;
    run(db_.get(), "SELECT max(hlc) FROM register_clock", {},
        [&hlc](sqlite3_stmt* row) { hlc = asRead(sqlite3_column_int64(row, 0)); });
    return hlc;
}

void SiteTable::observe(std::uint64_t clock)
{
    execute(HistorySql);
    if (clock <= this->clock())
        return;
    execute("DELETE FROM register_clock");
    run(db_.get(), "INSERT INTO register_clock (hlc) VALUES (?1)",
        [clock](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 1, asStored(clock)); });
}

void SiteTable::nameMachine(MachineId machine, const std::string& name)
{
    execute(HistorySql);
    run(db_.get(), "INSERT OR REPLACE INTO machine (id, name) VALUES (?1, ?2)", [&](sqlite3_stmt* stmt) {
        sqlite3_bind_int64(stmt, 1, asStored(machine));
        bindText(db_.get(), stmt, 2, name);
    });
}

std::string SiteTable::machineName(MachineId machine) const
{
    std::string name;
    if (!hasHistoryTables(db_.get()))
        return name;
    run(
        db_.get(), "SELECT name FROM machine WHERE id = ?1",
        [machine](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 1, asStored(machine)); },
        [&name](sqlite3_stmt* row) { name = columnText(row, 0); });
    return name;
}

RecordBookmark SiteTable::insert(const SiteRecord& record, const Writer& writer)
{
    keepHistory(writer);
    const RecordBookmark bookmark = insertWithHistory(record, firstHistory(writer));
    recordWriter(writer);
    return bookmark;
}

std::vector<RecordBookmark> SiteTable::insertMany(std::span<const SiteRecord> records, const Writer& writer)
{
    std::vector<RecordBookmark> added;
    added.reserve(records.size());
    order(); // read before the table changes
    try {
        inOneTransaction([&] {
            keepHistory(writer);
            for (const SiteRecord& record : records)
                added.push_back(insertWithHistory(record, firstHistory(writer)));
            recordWriter(writer);
        });
    } catch (const DatabaseError&) {
        forget(added);
        throw;
    }
    return added;
}

RecordHistory SiteTable::historyOf(RecordBookmark bookmark) const
{
    std::optional<RecordHistory> history;
    visitHistory(bookmark, [&history](const RecordHistory& h) { history = h; });
    if (!history)
        throw BookmarkNotFound();
    return *history;
}

void SiteTable::update(RecordBookmark bookmark, const SiteRecord& record, const Writer& writer)
{
    keepHistory(writer);
    RecordHistory history = historyOf(bookmark);
    history.versions.add(writer.stamp);
    history.written = writer.stamp;
    history.alsoWritten = Versions();
    standAlone(history);
    replaceWithHistory(bookmark, record, history);
    recordWriter(writer);
}

void SiteTable::remove(RecordBookmark bookmark, const Writer& writer)
{
    keepHistory(writer);
    RecordHistory history = historyOf(bookmark);
    history.versions.add(writer.stamp);
    standAlone(history);
    removeWithVersions(bookmark, history.versions);
    recordWriter(writer);
}

void SiteTable::standAlone(RecordHistory& history)
{
    // Changed or deleted by hand, the other version of a record is a record
    // in its own right; and so are the other versions of a record changed or
    // deleted by hand, which the user sees as records of their own.
    if (history.otherVersionOf)
        history.otherVersionOf.reset();
    else
        run(db_.get(), "UPDATE record_version SET other_version_of = NULL WHERE other_version_of = ?1",
            [&history](sqlite3_stmt* stmt) { bindId(stmt, 1, history.id); });
}

void SiteTable::visitHistory(RecordBookmark bookmark, const std::function<void(const RecordHistory&)>& visit) const
{
    run(
        db_.get(),
        "SELECT id, versions, written_hlc, written_by, also_written, other_version_of FROM record_version "
        "WHERE site_rowid = ?1",
        [bookmark](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 1, bookmark); },
        [&visit](sqlite3_stmt* row) { visit(historyIn(row, 0)); });
}

RecordBookmark SiteTable::insertWithHistory(const SiteRecord& record, const RecordHistory& history)
{
    execute(HistorySql);
    const RecordBookmark bookmark = insertRow(record);
    writeHistory(bookmark, history, false);
    return bookmark;
}

void SiteTable::replaceWithHistory(RecordBookmark bookmark, const SiteRecord& record, const RecordHistory& history)
{
    updateRow(bookmark, record);
    writeHistory(bookmark, history, true);
}

void SiteTable::writeHistory(RecordBookmark bookmark, const RecordHistory& history, bool replacing)
{
    run(db_.get(),
        replacing ? "INSERT OR REPLACE INTO record_version (site_rowid, id, versions, written_hlc, written_by, "
                    "also_written, other_version_of) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                  : "INSERT INTO record_version (site_rowid, id, versions, written_hlc, written_by, "
                    "also_written, other_version_of) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        [&](sqlite3_stmt* stmt) {
            sqlite3_bind_int64(stmt, 1, bookmark);
            bindId(stmt, 2, history.id);
            bindVersions(stmt, 3, history.versions);
            sqlite3_bind_int64(stmt, 4, asStored(history.written.hlc));
            sqlite3_bind_int64(stmt, 5, asStored(history.written.machine));
            if (!history.alsoWritten.empty())
                bindVersions(stmt, 6, history.alsoWritten);
            if (history.otherVersionOf)
                bindId(stmt, 7, *history.otherVersionOf);
        });
}

RecordHistory SiteTable::firstHistory(const Writer& writer)
{
    return {freshId(), Versions(writer.stamp), writer.stamp, Versions(), std::nullopt};
}

void SiteTable::removeWithVersions(RecordBookmark bookmark, const Versions& versions)
{
    const std::optional<RecordId> id = identityOf(bookmark);
    removeWithHistory(bookmark);
    if (id)
        putRemoved(*id, versions);
}

void SiteTable::removeWithHistory(RecordBookmark bookmark)
{
    removeRow(bookmark);
    run(db_.get(), "DELETE FROM record_version WHERE site_rowid = ?1",
        [bookmark](sqlite3_stmt* stmt) { sqlite3_bind_int64(stmt, 1, bookmark); });
}

void SiteTable::putRemoved(const RecordId& id, const Versions& versions)
{
    execute(HistorySql);
    run(db_.get(), "INSERT OR REPLACE INTO removed_record (id, versions) VALUES (?1, ?2)", [&](sqlite3_stmt* stmt) {
        bindId(stmt, 1, id);
        bindVersions(stmt, 2, versions);
    });
}

void SiteTable::dropRemoved(const RecordId& id)
{
    execute(HistorySql);
    run(db_.get(), "DELETE FROM removed_record WHERE id = ?1", [&](sqlite3_stmt* stmt) { bindId(stmt, 1, id); });
}

std::optional<RecordId> SiteTable::identityOf(RecordBookmark bookmark) const
{
    std::optional<RecordId> id;
    if (hasHistoryTables(db_.get()))
        visitHistory(bookmark, [&id](const RecordHistory& history) { id = history.id; });
    return id;
}

std::optional<RecordBookmark> SiteTable::bookmarkOf(const RecordId& id) const
{
    std::optional<RecordBookmark> bookmark;
    if (!hasHistoryTables(db_.get()))
        return bookmark;
    run(
        db_.get(), "SELECT site_rowid FROM record_version WHERE id = ?1",
        [&id](sqlite3_stmt* stmt) { bindId(stmt, 1, id); },
        [&bookmark](sqlite3_stmt* row) { bookmark = sqlite3_column_int64(row, 0); });
    return bookmark;
}

namespace {

constexpr const char* RowsWithHistory
    = "SELECT s.rowid, s.site, s.adresse, s.Nom, s.Passe, s.notes, v.id, v.versions, v.written_hlc, v.written_by, "
      "v.also_written, v.other_version_of FROM site s LEFT JOIN record_version v ON v.site_rowid = s.rowid";

SiteRecord recordIn(sqlite3_stmt* row, int first)
{
    return {columnText(row, first), columnText(row, first + 1), columnText(row, first + 2), columnText(row, first + 3),
            columnText(row, first + 4)};
}

// Each column with its kind and length in front, so that no two rows run
// together into the same bytes.
void appendColumn(std::string& bytes, sqlite3_stmt* row, int column)
{
    const int type = sqlite3_column_type(row, column);
    std::uint64_t size = 0;
    const char* data = nullptr;
    if (type == SQLITE_INTEGER) {
        size = asRead(sqlite3_column_int64(row, column)); // the value itself, in place of a length
    } else {
        data = static_cast<const char*>(sqlite3_column_blob(row, column));
        size = static_cast<std::uint64_t>(sqlite3_column_bytes(row, column));
    }
    char head[9] = {static_cast<char>(type)};
    for (int i = 0; i < 8; ++i)
        head[1 + i] = static_cast<char>(size >> (8 * i));
    bytes.append(head, sizeof head);
    if (data)
        bytes.append(data, size);
}

} // namespace

// Both tables walked side by side in the order of their keys (a history's
// key is its record's row id), which costs two plain scans where a join
// would look every history up.
void SiteTable::walkWithHistories(const std::function<void(sqlite3_stmt* site, sqlite3_stmt* history)>& row) const
{
    OneWalk sites;
    OneWalk histories;
    if (sqlite3_prepare_v2(db_.get(), "SELECT rowid, site, adresse, Nom, Passe, notes FROM site ORDER BY rowid", -1,
                           &sites.stmt, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(db_.get(),
                              "SELECT site_rowid, id, versions, written_hlc, written_by, also_written, "
                              "other_version_of FROM record_version ORDER BY site_rowid",
                              -1, &histories.stmt, nullptr)
               != SQLITE_OK)
        fail(db_.get(), "cannot read the records");
    int historyRc = sqlite3_step(histories.stmt);
    int siteRc;
    while ((siteRc = sqlite3_step(sites.stmt)) == SQLITE_ROW) {
        const sqlite3_int64 rowid = sqlite3_column_int64(sites.stmt, 0);
        while (historyRc == SQLITE_ROW && sqlite3_column_int64(histories.stmt, 0) < rowid)
            historyRc = sqlite3_step(histories.stmt); // a history of no record: passed over
        const bool has = historyRc == SQLITE_ROW && sqlite3_column_int64(histories.stmt, 0) == rowid;
        row(sites.stmt, has ? histories.stmt : nullptr);
    }
    if (siteRc != SQLITE_DONE || (historyRc != SQLITE_ROW && historyRc != SQLITE_DONE))
        fail(db_.get(), "cannot read the records");
}

void SiteTable::visitHistories(const std::function<void(RecordBookmark bookmark, SiteRecord& record,
                                                        std::optional<RecordHistory>& history)>& visit) const
{
    if (!hasHistoryTables(db_.get())) {
        walk("SELECT rowid, site, adresse, Nom, Passe, notes FROM site", [&visit](sqlite3_stmt* row) {
            SiteRecord record = recordIn(row, 1);
            std::optional<RecordHistory> none;
            visit(sqlite3_column_int64(row, 0), record, none);
        });
        return;
    }
    walkWithHistories([&visit](sqlite3_stmt* site, sqlite3_stmt* stored) {
        std::optional<RecordHistory> history;
        if (stored)
            history = historyIn(stored, 1);
        SiteRecord record = recordIn(site, 1);
        visit(sqlite3_column_int64(site, 0), record, history);
    });
}

void SiteTable::visitMachines(const std::function<void(MachineId machine, const std::string& name)>& visit) const
{
    if (!hasHistoryTables(db_.get()))
        return;
    walk("SELECT id, name FROM machine",
         [&visit](sqlite3_stmt* row) { visit(asRead(sqlite3_column_int64(row, 0)), columnText(row, 1)); });
}

void SiteTable::visitRemoved(const std::function<void(const RecordId& id, const Versions& versions)>& visit) const
{
    if (!hasHistoryTables(db_.get()))
        return;
    walk("SELECT id, versions FROM removed_record",
         [&visit](sqlite3_stmt* row) { visit(idIn(row, 0), versionsIn(row, 1)); });
}

void SiteTable::visitStoredRows(const std::function<void(const StoredRow& row)>& visit,
                                const std::function<void(SiteRecord& record)>& withoutHistory) const
{
    if (!hasHistoryTables(db_.get())) {
        walk("SELECT site, adresse, Nom, Passe, notes FROM site", [&withoutHistory](sqlite3_stmt* row) {
            SiteRecord record = recordIn(row, 0);
            withoutHistory(record);
        });
        return;
    }
    std::string bytes; // one row's columns
    walkWithHistories([&](sqlite3_stmt* site, sqlite3_stmt* history) {
        if (!history) {
            SiteRecord record = recordIn(site, 1);
            withoutHistory(record);
            return;
        }
        StoredRow made{idIn(history, 1), sqlite3_column_int64(site, 0), std::nullopt, {}};
        if (sqlite3_column_type(history, 6) != SQLITE_NULL)
            made.otherVersionOf = idIn(history, 6);
        bytes.clear();
        for (int column = 1; column <= 5; ++column)
            appendColumn(bytes, site, column);
        for (int column = 1; column <= 6; ++column)
            appendColumn(bytes, history, column);
        made.stored = bytes;
        visit(made);
    });
}

void SiteTable::visitRows(std::span<const RecordBookmark> bookmarks,
                          const std::function<void(RecordBookmark bookmark, SiteRecord& record,
                                                   std::optional<RecordHistory>& history)>& visit) const
{
    if (bookmarks.empty())
        return;
    const bool histories = hasHistoryTables(db_.get());
    const std::string sql = std::string(histories ? RowsWithHistory
                                                  : "SELECT s.rowid, s.site, s.adresse, s.Nom, s.Passe, s.notes "
                                                    "FROM site s")
                            + " WHERE s.rowid = ?1";
    OneWalk one;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &one.stmt, nullptr) != SQLITE_OK)
        fail(db_.get(), "cannot read the records");
    for (const RecordBookmark bookmark : bookmarks) {
        sqlite3_reset(one.stmt);
        sqlite3_bind_int64(one.stmt, 1, bookmark);
        const int rc = sqlite3_step(one.stmt);
        if (rc == SQLITE_DONE)
            continue;
        if (rc != SQLITE_ROW)
            fail(db_.get(), "cannot read the records");
        SiteRecord record = recordIn(one.stmt, 1);
        std::optional<RecordHistory> history;
        if (histories && sqlite3_column_type(one.stmt, 6) != SQLITE_NULL)
            history = historyIn(one.stmt, 6);
        visit(bookmark, record, history);
    }
}

} // namespace karvel
