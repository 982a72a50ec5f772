// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <set>
#include <utility>

#include <sodium.h>
#include <sqlite3.h>

#include "register_error.h"
#include "sqlite_statements.h"

namespace karvel {

namespace {

using namespace sqlite;

// Each table takes the next number from this counter, starting at 1, and a moved-from table is set
// to 0. Because version() includes that number, versions of two different tables never compare
// equal, even when both have made the same count of changes.
std::atomic<std::uint64_t> nextDatabase{0};

// checkedTable requires every name in Columns to be a column of table site, so the two must name
// the same five columns.
constexpr const char* SchemaSql = "CREATE TABLE site (site TEXT, adresse TEXT, Nom TEXT, Passe TEXT, notes TEXT)";
constexpr std::array<const char*, 5> Columns = {"site", "adresse", "Nom", "Passe", "notes"};

// Turns any detail into a RegisterFileError of kind BadDatabase. fromImage uses it to report a
// DatabaseError raised while checking the image.
[[noreturn]] void badDatabase(const std::string& detail)
{
    throw RegisterFileError(FileProblem::BadDatabase, {}, detail);
}

} // namespace

// Owned from the moment it is opened: a table refused half-way through its
// checks still closes its connection and wipes what it held.
SiteTable::Connection SiteTable::openMemoryDatabase(DatabaseImage image)
{
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is wrapped before rc is looked at, because SQLite can hand back a connection even
    // when opening fails; CloseConnection still closes it when the throw below unwinds.
    Connection db(opened);
    if (rc != SQLITE_OK)
        throw DatabaseError("cannot open an in-memory database");
    // The capacity is passed as well as the size so that, with RESIZEABLE, SQLite can grow into
    // the spare room of the buffer before it has to reallocate.
    const auto size = static_cast<sqlite3_int64>(image.size());
    const auto capacity = static_cast<sqlite3_int64>(image.capacity());
    // From here SQLite owns the buffer, also when deserializing fails.
    if (sqlite3_deserialize(db.get(), "main", image.release(), size, capacity,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
        != SQLITE_OK)
        throw DatabaseError("cannot load the database image");
    return db;
}

// With NOCOPY, SQLite returns its own buffer only when the database lies in one block, as a
// deserialized image does. When it returns null, nothing is zeroed here.
void SiteTable::CloseConnection::operator()(sqlite3* db) const noexcept
{
    // The decrypted table is wiped before SQLite frees it.
    sqlite3_int64 size = 0;
    if (unsigned char* data = sqlite3_serialize(db, "main", &size, SQLITE_SERIALIZE_NOCOPY))
        sodium_memzero(data, static_cast<std::size_t>(size));
    // The destructor finalizes the prepared statements before db_ is destroyed, so by the time
    // this runs no statement of the table is open.
    sqlite3_close_v2(db);
}

// Both createEmpty and checkedTable build through here, so every table gets these settings before
// its first statement is prepared.
SiteTable::SiteTable(Connection db)
    : db_(std::move(db))
    , database_(nextDatabase.fetch_add(1) + 1)
{
    // A sealed file can only come from someone who knows the password, but
    // its schema is still not run as trusted code.
    sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // No plaintext in temporary files; deleted passwords do not linger in
    // free pages of the image that gets sealed.
    execute("PRAGMA temp_store = MEMORY");
    execute("PRAGMA journal_mode = MEMORY");
    // Deleted rows are overwritten in place, so a removed password is not left in a free page of
    // the image that image() hands out for sealing.
    execute("PRAGMA secure_delete = ON");
}

SiteTable SiteTable::createEmpty()
{
    // An image of size zero deserializes to a database with no tables, and the schema is then
    // created on it.
    SiteTable table(openMemoryDatabase(DatabaseImage(0)));
    // SQLite only lets auto_vacuum change before the first table exists, so this must come before
    // SchemaSql. With FULL, pages freed by deletes are given back, and the image shrinks.
    table.execute("PRAGMA auto_vacuum = FULL");
    table.execute(SchemaSql);
    table.prepareStatements();
    table.orderLoaded_ = true; // no records: nothing to read
    return table;
}

// Callers that open a register get one kind of error for an image that cannot be used, carrying
// the SQLite message as its detail.
SiteTable SiteTable::fromImage(DatabaseImage image, Checks checks)
{
    try {
        return checkedTable(std::move(image), checks);
    } catch (const DatabaseError& error) {
        badDatabase(error.what());
    }
}

SiteTable SiteTable::checkedTable(DatabaseImage image, Checks checks)
{
    SiteTable table(openMemoryDatabase(std::move(image)));
    // A register file is authenticated: a byte changed anywhere is refused
    // before SQLite sees it, so an image that decrypts is the one a KARVEL
    // wrote. The walk of every page (quick_check) guards only against a
    // faulty writer, which a file from outside (a restored backup) may have
    // met; the program's own file gets the check that costs nothing: the
    // table and its columns.
    if (checks == Checks::Full) {
        std::string verdict;
        // quick_check yields a single row "ok" when it finds nothing wrong, and otherwise one row
        // per problem. verdict keeps the last row, so any problem leaves it different from "ok".
        table.walk("PRAGMA quick_check", [&verdict](sqlite3_stmt* row) { verdict = columnText(row, 0); });
        if (verdict != "ok")
            badDatabase("integrity check failed");
    }
    std::set<std::string> names;
    // The condition makes the query return no rows when site is missing or is not a table (for
    // instance a view). Then names stays empty and the first column checked is reported as
    // lacking.
    table.walk("SELECT name FROM pragma_table_info('site') "
               "WHERE (SELECT type FROM sqlite_schema WHERE name = 'site') = 'table'",
               [&names](sqlite3_stmt* row) { names.insert(columnText(row, 0)); });
    for (const char* column : Columns)
        if (!names.contains(column))
            badDatabase(std::string("table site lacks the column ") + column);
    table.histories().addFieldWritesColumn();
    table.prepareStatements();
    // Only the count and the first row id are read now. The full order is walked later by order(),
    // when something first needs it.
    table.readCountAndFirst();
    return table;
}

SiteTable::~SiteTable()
{
    finalize();
}

// sqlite3_finalize on null does nothing, and the pointers are cleared afterwards, so calling this
// on a moved-from table, or a second time, is harmless.
void SiteTable::finalize() noexcept
{
    for (sqlite3_stmt* stmt : {select_, selectSite_, insert_, update_, delete_})
        sqlite3_finalize(stmt);
    select_ = selectSite_ = insert_ = update_ = delete_ = nullptr;
}

// Every pointer in the source is cleared and its database number set to 0, so the source's
// destructor finalizes nothing and closes nothing.
SiteTable::SiteTable(SiteTable&& other) noexcept
    : db_(std::move(other.db_))
    , database_(std::exchange(other.database_, 0))
    , select_(std::exchange(other.select_, nullptr))
    , selectSite_(std::exchange(other.selectSite_, nullptr))
    , insert_(std::exchange(other.insert_, nullptr))
    , update_(std::exchange(other.update_, nullptr))
    , delete_(std::exchange(other.delete_, nullptr))
    , rowids_(std::move(other.rowids_))
    , orderLoaded_(other.orderLoaded_)
    , countAtOpen_(other.countAtOpen_)
    , firstAtOpen_(other.firstAtOpen_)
    , historyKept_(other.historyKept_)
{
}

SiteTable& SiteTable::operator=(SiteTable&& other) noexcept
{
    if (this != &other) {
        // Moving *this into old leaves this table's handles null; the swaps then give those nulls
        // to other. old finalizes and closes what this held when it goes out of scope at the end
        // of the block.
        SiteTable old(std::move(*this)); // closes what this held when it goes
        std::swap(db_, other.db_);
        std::swap(database_, other.database_);
        std::swap(select_, other.select_);
        std::swap(selectSite_, other.selectSite_);
        std::swap(insert_, other.insert_);
        std::swap(update_, other.update_);
        std::swap(delete_, other.delete_);
        rowids_ = std::move(other.rowids_);
        orderLoaded_ = other.orderLoaded_;
        countAtOpen_ = other.countAtOpen_;
        firstAtOpen_ = other.firstAtOpen_;
        historyKept_ = other.historyKept_;
    }
    return *this;
}

// On failure the SQL text itself is passed to fail as the context of the error.
void SiteTable::execute(const char* sql) const
{
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_.get(), sql);
}

sqlite3_stmt* SiteTable::prepare(const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    // PERSISTENT tells SQLite the statement is kept for long; these statements live as long as the
    // table.
    if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail(db_.get(), "cannot prepare a statement");
    return stmt;
}

void SiteTable::prepareStatements()
{
    select_ = prepare("SELECT site, adresse, Nom, Passe, notes FROM site WHERE rowid = ?1");
    selectSite_ = prepare("SELECT site FROM site WHERE rowid = ?1");
    insert_ = prepare("INSERT INTO site (site, adresse, Nom, Passe, notes) VALUES (?1, ?2, ?3, ?4, ?5)");
    // The row id is bound as ?1 and the record from ?2 on, which is why updateRow passes 2 as
    // bindRecord's first index while insertRow passes 1.
    update_ = prepare("UPDATE site SET site = ?2, adresse = ?3, Nom = ?4, Passe = ?5, notes = ?6 WHERE rowid = ?1");
    delete_ = prepare("DELETE FROM site WHERE rowid = ?1");
}

// A fresh statement is prepared for each call, and the callback sees each row while it is current.
// Any step result other than a row or the end raises an error through fail.
void SiteTable::walk(const char* sql, const std::function<void(sqlite3_stmt* row)>& row) const
{
    OneWalk all;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &all.stmt, nullptr) != SQLITE_OK)
        fail(db_.get(), "cannot read the records");
    int rc;
    while ((rc = sqlite3_step(all.stmt)) == SQLITE_ROW)
        row(all.stmt);
    if (rc != SQLITE_DONE)
        fail(db_.get(), "cannot read the records");
}

// What the window needs at once: how many records, and the first. The
// order of every record costs a walk of every row, read when first asked.
void SiteTable::readCountAndFirst()
{
    // count(*) walks the pages, not the rows.
    walk("SELECT count(*) FROM site",
         [this](sqlite3_stmt* row) { countAtOpen_ = static_cast<std::size_t>(sqlite3_column_int64(row, 0)); });
    walk("SELECT rowid FROM site LIMIT 1", [this](sqlite3_stmt* row) { firstAtOpen_ = sqlite3_column_int64(row, 0); });
    // The order is marked unread, so the next order() walks every row again; inOneTransaction
    // relies on this after a rollback.
    orderLoaded_ = false;
}

// The vector is cached in a mutable member and handed out for changing, even from const.
// insertRow, removeRow and forget keep it in line with the rows, and it stays ascending, which
// positionOf's binary search needs.
std::vector<RecordBookmark>& SiteTable::order() const
{
    if (orderLoaded_)
        return rowids_;
    // A rowid table is walked in rowid order: no sort is asked of SQLite.
    rowids_.clear();
    // countAtOpen_ is the count read at open or after a rollback, so the vector is sized once for
    // the walk.
    rowids_.reserve(countAtOpen_);
    walk("SELECT rowid FROM site", [this](sqlite3_stmt* row) { rowids_.push_back(sqlite3_column_int64(row, 0)); });
    orderLoaded_ = true;
    return rowids_;
}

// Until the order is loaded, the count read at open is returned. Every change first loads the
// order, so after the first change the vector's size is used.
std::size_t SiteTable::count() const
{
    return orderLoaded_ ? rowids_.size() : countAtOpen_;
}

// Position 0 is answered from the first row id read at open, without walking every row. Any other
// position loads the order, and at() throws when the position is past the end.
RecordBookmark SiteTable::bookmarkAt(std::size_t position) const
{
    if (!orderLoaded_ && position == 0 && firstAtOpen_)
        return *firstAtOpen_;
    return order().at(position);
}

std::span<const unsigned char> SiteTable::image() const
{
    sqlite3_int64 size = 0;
    // NOCOPY gives a pointer into the database's own memory rather than a copy, so the span is
    // only good until the table next changes.
    unsigned char* data = sqlite3_serialize(db_.get(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (!data)
        throw DatabaseError("the database has no image to save");
    return {data, static_cast<std::size_t>(size)};
}

SiteTable::Version SiteTable::version() const
{
    // total_changes counts only rows inserted, changed or deleted; schema_version is added so that
    // creating the history tables also yields a different version.
    Version version{database_, sqlite3_total_changes64(db_.get()), 0};
    walk("PRAGMA schema_version", [&version](sqlite3_stmt* row) { version.schema = sqlite3_column_int64(row, 0); });
    return version;
}

// Example: with order {3, 7, 9}, bookmark 7 gives position 1; bookmark 8 gives nullopt, because
// lower_bound stops at 9.
std::optional<std::size_t> SiteTable::positionOf(RecordBookmark bookmark) const
{
    const std::vector<RecordBookmark>& rowids = order();
    const auto found = std::lower_bound(rowids.begin(), rowids.end(), bookmark);
    if (found == rowids.end() || *found != bookmark)
        return std::nullopt;
    return static_cast<std::size_t>(found - rowids.begin());
}

SiteRecord SiteTable::read(RecordBookmark bookmark) const
{
    StatementUse use(select_);
    sqlite3_bind_int64(select_, 1, bookmark);
    const int rc = sqlite3_step(select_);
    // A step that ends at once means no row has that row id.
    if (rc == SQLITE_DONE)
        throw BookmarkNotFound();
    if (rc != SQLITE_ROW)
        fail(db_.get(), "cannot read a record");
    return {columnText(select_, 0), columnText(select_, 1), columnText(select_, 2), columnText(select_, 3),
            columnText(select_, 4)};
}

void SiteTable::visitRecords(const std::function<void(const SiteRecord& record)>& visit) const
{
    // The rows come in whatever order SQLite walks the table, and each record is built anew for
    // its callback.
    walk("SELECT site, adresse, Nom, Passe, notes FROM site", [&visit](sqlite3_stmt* row) {
        visit({columnText(row, 0), columnText(row, 1), columnText(row, 2), columnText(row, 3), columnText(row, 4)});
    });
}

void SiteTable::visitSites(const std::function<void(std::string_view site)>& visit) const
{
    // Only the site column is read; each value is handed to the callback as a view, not a copy.
    walk("SELECT site FROM site", [&visit](sqlite3_stmt* row) { visit(columnView(row, 0)); });
}

void SiteTable::visitSearchable(
    const std::function<void(RecordBookmark bookmark, std::string_view site, std::string_view adresse,
                             std::string_view Nom, std::string_view notes)>& visit) const
{
    walk("SELECT rowid, site, adresse, Nom, notes FROM site", [&visit](sqlite3_stmt* row) {
        visit(sqlite3_column_int64(row, 0), columnView(row, 1), columnView(row, 2), columnView(row, 3),
              columnView(row, 4));
    });
}

// A position that has a bookmark but no row is reported as a database error, not as
// BookmarkNotFound.
std::string SiteTable::siteAt(std::size_t position) const
{
    StatementUse use(selectSite_);
    sqlite3_bind_int64(selectSite_, 1, bookmarkAt(position));
    if (sqlite3_step(selectSite_) != SQLITE_ROW)
        fail(db_.get(), "cannot read a site name");
    return columnText(selectSite_, 0);
}

RecordBookmark SiteTable::insertRow(const SiteRecord& record)
{
    // If the order were first read after the insert, the walk would already hold the new row, and
    // the push_back below would add it a second time.
    std::vector<RecordBookmark>& rowids = order(); // read before the table changes
    StatementUse use(insert_);
    bindRecord(db_.get(), insert_, 1, record);
    if (sqlite3_step(insert_) != SQLITE_DONE)
        fail(db_.get(), "cannot add a record");
    const RecordBookmark bookmark = sqlite3_last_insert_rowid(db_.get());
    // A new row id is above every other one, so the order holds; SQLite
    // only picks a lower one once the highest possible id is taken.
    if (rowids.empty() || bookmark > rowids.back())
        rowids.push_back(bookmark);
    else
        rowids.insert(std::lower_bound(rowids.begin(), rowids.end(), bookmark), bookmark);
    // Example: with order {2, 5} and new id 6, the id is appended; a lower id such as 4 would be
    // inserted between 2 and 5.
    return bookmark;
}

// Only the cached order changes; the rows themselves are not touched. The ids are sorted once, so
// each entry of the order is checked by binary search.
void SiteTable::forget(std::span<const RecordBookmark> bookmarks)
{
    std::vector<RecordBookmark> gone(bookmarks.begin(), bookmarks.end());
    std::sort(gone.begin(), gone.end());
    std::erase_if(order(), [&](RecordBookmark b) { return std::binary_search(gone.begin(), gone.end(), b); });
}

void SiteTable::updateRow(RecordBookmark bookmark, const SiteRecord& record)
{
    // An UPDATE of a missing row id succeeds while changing nothing, so the bookmark is checked
    // against the order first.
    if (!positionOf(bookmark))
        throw BookmarkNotFound();
    StatementUse use(update_);
    sqlite3_bind_int64(update_, 1, bookmark);
    bindRecord(db_.get(), update_, 2, record);
    if (sqlite3_step(update_) != SQLITE_DONE)
        fail(db_.get(), "cannot change a record");
}

void SiteTable::removeRow(RecordBookmark bookmark)
{
    // The position is found before the delete, and the order is only shortened once the delete has
    // succeeded, so a failed delete leaves the order as it was.
    const auto position = positionOf(bookmark);
    if (!position)
        throw BookmarkNotFound();
    StatementUse use(delete_);
    sqlite3_bind_int64(delete_, 1, bookmark);
    if (sqlite3_step(delete_) != SQLITE_DONE)
        fail(db_.get(), "cannot delete a record");
    order().erase(order().begin() + static_cast<std::ptrdiff_t>(*position));
}

// work runs inside BEGIN/COMMIT. If anything throws, from work or from COMMIT, the transaction is
// rolled back, the cached state is dropped and read again, and the error is thrown on. The result
// of ROLLBACK is not checked.
void SiteTable::inOneTransaction(const std::function<void()>& work)
{
    execute("BEGIN");
    try {
        work();
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        historyKept_ = false; // the history tables made in it are gone too
        orderLoaded_ = false; // read again: rows the rollback took back are gone
        readCountAndFirst();
        throw;
    }
}

// This runs at most once per table, until a rollback clears historyKept_, because the checks below
// cost scans of the tables.
void SiteTable::keepHistory(const Writer& writer)
{
    if (historyKept_)
        return;
    RecordHistories history = histories();
    // Bringing the histories in line costs three scans of the tables; their
    // keys alone, walked beside the order of the records, tell whether it
    // is needed (only after a build that kept none wrote the file).
    history.make();
    if (!history.keyedBy(order()))
        history.complete(writer.stamp);
    historyKept_ = true;
}

// Called after a change has gone in, so the clock observes the writer's stamp and the writer's
// machine name is stored with it.
void SiteTable::recordWriter(const Writer& writer)
{
    observe(writer.stamp.hlc);
    nameMachine(writer.stamp.machine, writer.machineName);
}

std::uint64_t SiteTable::clock() const
{
    return histories().clock();
}

void SiteTable::observe(std::uint64_t clock)
{
    histories().observe(clock);
}

void SiteTable::nameMachine(MachineId machine, const std::string& name)
{
    histories().nameMachine(machine, name);
}

std::string SiteTable::machineName(MachineId machine) const
{
    return histories().machineName(machine);
}

RecordBookmark SiteTable::insert(const SiteRecord& record, const Writer& writer)
{
    keepHistory(writer);
    // keepHistory runs first so that the history tables exist when this record's first history is
    // written beside its row.
    const RecordBookmark bookmark = insertWithHistory(record, RecordHistories::first(writer.stamp));
    recordWriter(writer);
    return bookmark;
}

std::vector<RecordBookmark> SiteTable::insertMany(std::span<const SiteRecord> records, const Writer& writer)
{
    std::vector<RecordBookmark> added;
    added.reserve(records.size());
    // The order is loaded outside the transaction, so insertRow never walks the rows halfway
    // through it.
    order(); // read before the table changes
    try {
        inOneTransaction([&] {
            keepHistory(writer);
            for (const SiteRecord& record : records)
                added.push_back(insertWithHistory(record, RecordHistories::first(writer.stamp)));
            recordWriter(writer);
        });
    } catch (const DatabaseError&) {
        // The bookmarks of rows the rollback took back are dropped from the order before the error
        // goes on. Only DatabaseError is caught here.
        forget(added);
        throw;
    }
    return added;
}

void SiteTable::update(RecordBookmark bookmark, const SiteRecord& record, const Writer& writer)
{
    keepHistory(writer);
    // The record as stored is read before it is replaced, so changedByHand gets both the old and
    // the new fields.
    const RecordHistory history = histories().changedByHand(bookmark, writer.stamp, read(bookmark), record);
    replaceWithHistory(bookmark, record, history);
    recordWriter(writer);
}

void SiteTable::remove(RecordBookmark bookmark, const Writer& writer)
{
    keepHistory(writer);
    // The deletion's history is computed while the row still exists; its versions are then kept as
    // the removed record's mark.
    const RecordHistory history = histories().deletedByHand(bookmark, writer.stamp);
    removeWithVersions(bookmark, history.versions);
    recordWriter(writer);
}

RecordBookmark SiteTable::insertWithHistory(const SiteRecord& record, const RecordHistory& history)
{
    const RecordBookmark bookmark = insertRow(record);
    histories().write(bookmark, history, false);
    return bookmark;
}

void SiteTable::replaceWithHistory(RecordBookmark bookmark, const SiteRecord& record, const RecordHistory& history)
{
    updateRow(bookmark, record);
    histories().write(bookmark, history, true);
}

void SiteTable::removeWithVersions(RecordBookmark bookmark, const Versions& versions)
{
    // The record's identity is looked up before its row and history are erased, since afterwards
    // it can no longer be found. A removal is only recorded when the record had a history.
    const std::optional<RecordId> id = identityOf(bookmark);
    removeWithHistory(bookmark);
    if (id)
        putRemoved(*id, versions);
}

void SiteTable::removeWithHistory(RecordBookmark bookmark)
{
    removeRow(bookmark);
    histories().erase(bookmark);
}

void SiteTable::putRemoved(const RecordId& id, const Versions& versions)
{
    histories().putRemoved(id, versions);
}

void SiteTable::dropRemoved(const RecordId& id)
{
    histories().dropRemoved(id);
}

std::optional<RecordId> SiteTable::identityOf(RecordBookmark bookmark) const
{
    // A table without history tables has no identities, so every bookmark gives nullopt; so does a
    // row with no history.
    const RecordHistories history = histories();
    if (!history.exist())
        return std::nullopt;
    const std::optional<RecordHistory> found = history.of(bookmark);
    return found ? std::optional(found->id) : std::nullopt;
}

std::optional<RecordBookmark> SiteTable::bookmarkOf(const RecordId& id) const
{
    return histories().bookmarkOf(id);
}

void SiteTable::visitMachines(const std::function<void(MachineId machine, const std::string& name)>& visit) const
{
    histories().visitMachines(visit);
}

void SiteTable::visitRemoved(const std::function<void(const RecordId& id, const Versions& versions)>& visit) const
{
    histories().visitRemoved(visit);
}

namespace {

// Reads five columns in a row starting at first. The callers pass 1 when a row id comes before
// them, and 0 when it does not.
SiteRecord recordIn(sqlite3_stmt* row, int first)
{
    return {columnText(row, first), columnText(row, first + 1), columnText(row, first + 2), columnText(row, first + 3),
            columnText(row, first + 4)};
}

// Each column with its kind and length in front, so that no two rows run
// together into the same bytes.
void appendColumn(std::string& bytes, sqlite3_stmt* row, int column)
{
    // Example: the text "ab" becomes the text type code, then 02 00 00 00 00 00 00 00 as its
    // length, then 'a' and 'b'. An integer has no bytes after its head.
    const int type = sqlite3_column_type(row, column);
    std::uint64_t size = 0;
    const char* data = nullptr;
    if (type == SQLITE_INTEGER) {
        size = static_cast<std::uint64_t>(sqlite3_column_int64(row, column)); // the value itself, not a length
    } else {
        data = static_cast<const char*>(sqlite3_column_blob(row, column));
        size = static_cast<std::uint64_t>(sqlite3_column_bytes(row, column));
    }
    char head[9] = {static_cast<char>(type)};
    // Least significant byte first, always eight bytes, so every head is exactly nine bytes long.
    for (int i = 0; i < 8; ++i)
        head[1 + i] = static_cast<char>(size >> (8 * i));
    bytes.append(head, sizeof head);
    // A NULL column has no data pointer, so only its head is appended.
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
    const std::string historiesSql
        = std::string("SELECT ") + RecordHistories::Columns + " FROM record_version ORDER BY site_rowid";
    if (sqlite3_prepare_v2(db_.get(), "SELECT rowid, site, adresse, Nom, Passe, notes FROM site ORDER BY rowid", -1,
                           &sites.stmt, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(db_.get(), historiesSql.c_str(), -1, &histories.stmt, nullptr) != SQLITE_OK)
        fail(db_.get(), "cannot read the records");
    // The history walk is stepped once ahead and only moves forward from there. Example: sites 1,
    // 3, 4 and histories 1, 2, 4 give 1 with its history, 3 with none (2 is passed over), and 4
    // with its history.
    int historyRc = sqlite3_step(histories.stmt);
    int siteRc;
    while ((siteRc = sqlite3_step(sites.stmt)) == SQLITE_ROW) {
        const sqlite3_int64 rowid = sqlite3_column_int64(sites.stmt, 0);
        while (historyRc == SQLITE_ROW && sqlite3_column_int64(histories.stmt, 0) < rowid)
            historyRc = sqlite3_step(histories.stmt); // a history of no record: passed over
        const bool has = historyRc == SQLITE_ROW && sqlite3_column_int64(histories.stmt, 0) == rowid;
        row(sites.stmt, has ? histories.stmt : nullptr);
    }
    // Histories left over after the last site leave historyRc at a row, which is accepted; only a
    // real step error fails.
    if (siteRc != SQLITE_DONE || (historyRc != SQLITE_ROW && historyRc != SQLITE_DONE))
        fail(db_.get(), "cannot read the records");
}

void SiteTable::visitHistories(const std::function<void(RecordBookmark bookmark, SiteRecord& record,
                                                        std::optional<RecordHistory>& history)>& visit) const
{
    // Without history tables, every record is visited with an empty history. The record is passed
    // as mutable, so the visitor may move from it.
    if (!histories().exist()) {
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
            history = RecordHistories::read(stored, 1);
        SiteRecord record = recordIn(site, 1);
        visit(sqlite3_column_int64(site, 0), record, history);
    });
}

void SiteTable::visitStoredRows(const std::function<void(const StoredRow& row)>& visit,
                                const std::function<void(SiteRecord& record)>& withoutHistory) const
{
    if (!histories().exist()) {
        walk("SELECT site, adresse, Nom, Passe, notes FROM site", [&withoutHistory](sqlite3_stmt* row) {
            SiteRecord record = recordIn(row, 0);
            withoutHistory(record);
        });
        return;
    }
    // The buffer is reused from row to row; made.stored is copied from it before each visit.
    std::string bytes; // one row's columns
    walkWithHistories([&](sqlite3_stmt* site, sqlite3_stmt* history) {
        if (!history) {
            SiteRecord record = recordIn(site, 1);
            withoutHistory(record);
            return;
        }
        StoredRow made{RecordHistories::readId(history, 1), sqlite3_column_int64(site, 0), std::nullopt, {}};
        // In the history statement, column 6 is the record this one is another version of; it is
        // NULL when there is none.
        if (sqlite3_column_type(history, 6) != SQLITE_NULL)
            made.otherVersionOf = RecordHistories::readId(history, 6);
        bytes.clear();
        // Column 0 of both statements is the row id, and it is left out, so one record stored
        // under different row ids gives the same bytes.
        for (int column = 1; column <= 5; ++column)
            appendColumn(bytes, site, column);
        for (int column = 1; column <= 7; ++column)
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
    const bool withHistories = histories().exist();
    // The LEFT JOIN keeps rows that have no history; their history columns come back NULL, which
    // the check on column 6 below detects.
    const std::string sql
        = std::string(withHistories ? "SELECT s.rowid, s.site, s.adresse, s.Nom, s.Passe, s.notes, v.id, "
                                      "v.versions, v.written_hlc, v.written_by, v.also_written, "
                                      "v.other_version_of, v.field_writes FROM site s LEFT JOIN record_version v "
                                      "ON v.site_rowid = s.rowid"
                                    : "SELECT s.rowid, s.site, s.adresse, s.Nom, s.Passe, s.notes FROM site s")
          + " WHERE s.rowid = ?1";
    OneWalk one;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &one.stmt, nullptr) != SQLITE_OK)
        fail(db_.get(), "cannot read the records");
    // One statement is reset and bound again for each bookmark. Records are visited in the order
    // the bookmarks are given, and a bookmark with no row is skipped without an error.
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
        if (withHistories && sqlite3_column_type(one.stmt, 6) != SQLITE_NULL)
            history = RecordHistories::read(one.stmt, 6);
        visit(bookmark, record, history);
    }
}

} // namespace karvel
