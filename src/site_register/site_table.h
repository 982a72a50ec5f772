// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
    // Takes over a decrypted database image and checks it. Throws
    // RegisterFileError(BadDatabase) for anything but a sound table of sites.
    static SiteTable fromImage(DatabaseImage image);

    ~SiteTable();
    SiteTable(SiteTable&& other) noexcept;
    SiteTable& operator=(SiteTable&& other) noexcept;
    SiteTable(const SiteTable&) = delete;
    SiteTable& operator=(const SiteTable&) = delete;

    // The database as it stands, without a copy; valid until the next change.
    std::span<const unsigned char> image() const;

    std::size_t count() const noexcept { return rowids_.size(); }
    RecordBookmark bookmarkAt(std::size_t position) const { return rowids_.at(position); }
    std::optional<std::size_t> positionOf(RecordBookmark bookmark) const;

    SiteRecord read(RecordBookmark bookmark) const;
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
    static SiteTable checkedTable(DatabaseImage image);
    void prepareStatements();
    void loadBookmarks();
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
    std::vector<RecordBookmark> rowids_; // ascending: the order of the records
};

} // namespace karvel
