// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The register's own helpers around SQLite's C interface, shared by the
// table of sites and the records' history (not for use outside the
// register).
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "register_error.h"
#include "site_record.h"

namespace karvel::sqlite {

[[noreturn]] inline void fail(sqlite3* db, const std::string& what)
{
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Resets a statement and clears its bindings when the scope ends, so no
// typed value stays bound after use.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt)
        : stmt_(stmt)
    {
    }
    ~StatementUse()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* stmt_;
};

// A statement of one walk, finalized however the walk ends (a visitor may
// throw).
struct OneWalk {
    sqlite3_stmt* stmt = nullptr;
    ~OneWalk() { sqlite3_finalize(stmt); }
};

// A column's bytes where SQLite holds them, until the row moves on.
inline std::string_view columnView(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view();
}

inline std::string columnText(sqlite3_stmt* stmt, int column)
{
    return std::string(columnView(stmt, column));
}

inline void bindText(sqlite3* db, sqlite3_stmt* stmt, int index, const std::string& text)
{
    if (sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
        fail(db, "cannot bind a value");
}

inline void bindRecord(sqlite3* db, sqlite3_stmt* stmt, int first, const SiteRecord& record)
{
    bindText(db, stmt, first, record.site);
    bindText(db, stmt, first + 1, record.adresse);
    bindText(db, stmt, first + 2, record.Nom);
    bindText(db, stmt, first + 3, record.Passe);
    bindText(db, stmt, first + 4, record.notes);
}

} // namespace karvel::sqlite
