// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

#include <QString>

#include "site_register/secure_bytes.h"

namespace karvel::main_window {

// The key of a KeePass database as the user gives it: a password (an empty
// one is a password all the same), a key file, or both.
struct DatabaseKey {
    std::optional<SecureBytes> password; // none: the key has no password part
    std::optional<std::filesystem::path> keyFile;
};

// What the box of a database's key asks. After a key that was refused: why,
// and what the user had chosen beside the password, offered again.
struct DatabaseKeyQuestion {
    std::filesystem::path database;
    QString refused; // empty at the first question
    std::optional<std::filesystem::path> keyFile;
    bool noPassword = false;
};

// The box that asks for the key of a KeePass database to import. None means
// Annuler.
class DatabaseKeyPrompt {
public:
    virtual ~DatabaseKeyPrompt() = default;
    virtual std::optional<DatabaseKey> askDatabaseKey(const DatabaseKeyQuestion& question) = 0;
};

} // namespace karvel::main_window
