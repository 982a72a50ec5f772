// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database_image.h"
#include "site_record.h"

struct sqlite3;
struct sqlite3_stmt;

namespace karvel {

// The table `site`, held in an in-memory SQLite database that never touches
// the disk: the register file holds it sealed. Rows keep the order in which
// they were added; a row's id is its bookmark.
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

    std::size_t count() const;
    RecordBookmark bookmarkAt(std::size_t position) const;
    std::optional<std::size_t> positionOf(RecordBookmark bookmark) const;

    SiteRecord read(RecordBookmark bookmark) const;
    // Every record in order, in one walk of the table.
    void visitRecords(const std::function<void(const SiteRecord& record)>& visit) const;
    // Every site name in the order of the records, in one walk of the table.
    void visitSites(const std::function<void(std::string_view site)>& visit) const;
    std::string siteAt(std::size_t position) const;

    // Errors of the database come out as DatabaseError.
    RecordBookmark insert(const SiteRecord& record);
    // Many records in one transaction; returns their bookmarks.
    std::vector<RecordBookmark> insertMany(std::span<const SiteRecord> records);
    void insertAs(RecordBookmark bookmark, const SiteRecord& record); // puts a removed row back
    void update(RecordBookmark bookmark, const SiteRecord& record);
    void remove(RecordBookmark bookmark);
    void removeMany(std::span<const RecordBookmark> bookmarks);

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
    void forget(std::span<const RecordBookmark> bookmarks);
    void execute(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    void finalize() noexcept;

    Connection db_;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* selectSite_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* insertAs_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    // The order of the records, read at the first need of it.
    std::vector<RecordBookmark>& order() const;

    mutable std::vector<RecordBookmark> rowids_; // ascending: the order of the records, once read
    mutable bool orderLoaded_ = false;
    std::size_t countAtOpen_ = 0;
    std::optional<RecordBookmark> firstAtOpen_;
};

} // namespace karvel
