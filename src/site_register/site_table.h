// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "change_stamp.h"
#include "database_image.h"
#include "record_history.h"
#include "site_record.h"

struct sqlite3;
struct sqlite3_stmt;

namespace karvel {

// The table `site`, held in an in-memory SQLite database that never touches
// the disk: the register file holds it sealed. Rows keep the order in which
// they were added; a row's id is its bookmark.
//
// Beside it, in tables of their own in the same image, each record's
// identity and history, the identities and versions of deleted records,
// the names of the machines that wrote, and the latest stamp the register
// has seen. A table written by a build that kept none gets them at its
// first stamped write.
class SiteTable {
public:
    // A database holding the empty table, as a new register starts.
    static SiteTable createEmpty();
    // How far an image is checked: the table and its columns, or also every
    // page of the database.
    enum class Checks { Schema, Full };
    // Takes over a decrypted database image and checks it. Throws
    // RegisterFileError(BadDatabase) for anything but a sound table of sites.
    static SiteTable fromImage(DatabaseImage image, Checks checks = Checks::Full);

    ~SiteTable();
    SiteTable(SiteTable&& other) noexcept;
    SiteTable& operator=(SiteTable&& other) noexcept;
    SiteTable(const SiteTable&) = delete;
    SiteTable& operator=(const SiteTable&) = delete;

    // The database as it stands, without a copy; valid until the next change.
    std::span<const unsigned char> image() const;
    // Which database this is, and how far it has been written: two versions
    // are equal only when no row and no part of the schema changed between
    // them, in the same database (any other table has another).
    struct Version {
        std::uint64_t database = 0;
        std::int64_t changes = 0;
        std::int64_t schema = 0;
        bool operator==(const Version&) const = default;
    };
    Version version() const;

    std::size_t count() const;
    RecordBookmark bookmarkAt(std::size_t position) const;
    std::optional<std::size_t> positionOf(RecordBookmark bookmark) const;

    SiteRecord read(RecordBookmark bookmark) const;
    // Every record in order, in one walk of the table.
    void visitRecords(const std::function<void(const SiteRecord& record)>& visit) const;
    // Every site name in the order of the records, in one walk of the table.
    void visitSites(const std::function<void(std::string_view site)>& visit) const;
    // Every record but its password, in order, in one walk of the table;
    // the texts last for the call only.
    void
    visitSearchable(const std::function<void(RecordBookmark bookmark, std::string_view site, std::string_view adresse,
                                             std::string_view Nom, std::string_view notes)>& visit) const;
    std::string siteAt(std::size_t position) const;

    // Writes, each stamped by `writer`: a new record gets an identity; a
    // removed one leaves its identity and versions. Errors of the database
    // come out as DatabaseError, the table then as it was only if the
    // caller keeps a copy of its image (the register does).
    struct Writer {
        ChangeStamp stamp;
        std::string machineName;
    };
    RecordBookmark insert(const SiteRecord& record, const Writer& writer);
    // Many records in one transaction; returns their bookmarks.
    std::vector<RecordBookmark> insertMany(std::span<const SiteRecord> records, const Writer& writer);
    void update(RecordBookmark bookmark, const SiteRecord& record, const Writer& writer);
    void remove(RecordBookmark bookmark, const Writer& writer);

    // The latest stamp the register has seen (0 for none).
    std::uint64_t clock() const;

    // The history of the records, for a merge: every record with its
    // history, in the table's order (a record written by a build that kept
    // none has none: nullopt), every deleted record's identity and
    // versions, every machine's name.
    // The visitor may take the record and the history it is given.
    void visitHistories(const std::function<void(RecordBookmark bookmark, SiteRecord& record,
                                                 std::optional<RecordHistory>& history)>& visit) const;
    void visitRemoved(const std::function<void(const RecordId& id, const Versions& versions)>& visit) const;
    std::string machineName(MachineId machine) const;
    void visitMachines(const std::function<void(MachineId machine, const std::string& name)>& visit) const;
    // What a merge reads first of every row: its identity, its place, what
    // it is the other version of, and all it holds as stored (the five
    // texts and the history, each column with its kind and length in
    // front), so that the rows two replicas hold alike are told from the
    // others by their bytes, without being decoded. `stored` lasts for the
    // call only. A row without a history is given whole to `withoutHistory`.
    struct StoredRow {
        RecordId id{};
        RecordBookmark bookmark = 0;
        std::optional<RecordId> otherVersionOf;
        std::string_view stored;
    };
    void visitStoredRows(const std::function<void(const StoredRow& row)>& visit,
                         const std::function<void(SiteRecord& record)>& withoutHistory) const;
    // The rows at `bookmarks`, each with its history (none for a row
    // without one); bookmarks of no row are passed over.
    void visitRows(std::span<const RecordBookmark> bookmarks,
                   const std::function<void(RecordBookmark bookmark, SiteRecord& record,
                                            std::optional<RecordHistory>& history)>& visit) const;
    std::optional<RecordBookmark> bookmarkOf(const RecordId& id) const;
    std::optional<RecordId> identityOf(RecordBookmark bookmark) const;

    // A merge's writes, after keepHistory, with the histories they carry
    // (no stamp of their own). `clock` and the machines' names come along.
    RecordBookmark insertWithHistory(const SiteRecord& record, const RecordHistory& history);
    void replaceWithHistory(RecordBookmark bookmark, const SiteRecord& record, const RecordHistory& history);
    void removeWithVersions(RecordBookmark bookmark, const Versions& versions);
    // Takes the row and its history away and leaves no deleted record.
    void removeWithHistory(RecordBookmark bookmark);
    void putRemoved(const RecordId& id, const Versions& versions);
    void dropRemoved(const RecordId& id);
    void observe(std::uint64_t clock);
    void nameMachine(MachineId machine, const std::string& name);
    // Runs `work` as one transaction.
    void inOneTransaction(const std::function<void()>& work);
    // The history tables, made (and filled, stamped by `writer`, for records
    // that had none) at the first write of this table object.
    void keepHistory(const Writer& writer);

private:
    struct CloseConnection {
        void operator()(sqlite3* db) const noexcept;
    };
    using Connection = std::unique_ptr<sqlite3, CloseConnection>;

    explicit SiteTable(Connection db);
    static Connection openMemoryDatabase(DatabaseImage image);
    static SiteTable checkedTable(DatabaseImage image, Checks checks);
    void prepareStatements();
    void readCountAndFirst();
    // Runs the statement to its end, `row` called on each row; the statement
    // is finalized however the walk ends (a visitor may throw).
    void walk(const char* sql, const std::function<void(sqlite3_stmt* row)>& row) const;
    // Every row of the table with its history (null for a row without one).
    void walkWithHistories(const std::function<void(sqlite3_stmt* site, sqlite3_stmt* history)>& row) const;
    void forget(std::span<const RecordBookmark> bookmarks);
    RecordBookmark insertRow(const SiteRecord& record);
    void updateRow(RecordBookmark bookmark, const SiteRecord& record);
    void removeRow(RecordBookmark bookmark);
    void recordWriter(const Writer& writer);
    RecordHistories histories() const { return RecordHistories(db_.get()); }
    void execute(const char* sql) const;
    sqlite3_stmt* prepare(const char* sql);
    void finalize() noexcept;

    Connection db_;
    std::uint64_t database_; // told apart from every other table of the process
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* selectSite_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    // The order of the records, read at the first need of it.
    std::vector<RecordBookmark>& order() const;

    mutable std::vector<RecordBookmark> rowids_; // ascending: the order of the records, once read
    mutable bool orderLoaded_ = false;
    std::size_t countAtOpen_ = 0;
    std::optional<RecordBookmark> firstAtOpen_;
    bool historyKept_ = false;
};

} // namespace karvel
