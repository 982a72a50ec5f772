// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

#include "site_register/secure_bytes.h"

namespace karvel::main_window {

// What the box of a conflict file's password gives: the password, or none
// (Annuler); and whether the user asked that no other conflict file's password be
// asked for before the next start.
struct ConflictFileAnswer {
    std::optional<SecureBytes> password;
    bool askNoMore = false;
};

// The master-password boxes the main window asks with. An empty optional
// means Cancel.
class PasswordPrompts {
public:
    virtual ~PasswordPrompts() = default;
    // To unlock the locked register; after a wrong one the box says so.
    virtual std::optional<SecureBytes> askToUnlock(bool afterWrongPassword) = 0;
    // The master password in use, before it is changed.
    virtual std::optional<SecureBytes> askCurrentPassword(bool afterWrongPassword) = 0;
    // A new master password, typed twice alike, its strength shown.
    virtual std::optional<SecureBytes> askNewPassword() = 0;
    // The master password of a register to merge, sealed under another
    // master password than the one in use.
    virtual std::optional<SecureBytes> askForOtherRegister(bool afterWrongPassword) = 0;
    // The master password of a conflict file a sync tool left beside the
    // register, which the user did not ask to merge: the box names it.
    virtual ConflictFileAnswer askForConflictFile(const std::filesystem::path& file, bool afterWrongPassword) = 0;
    // The password of a KeePass database about to be written as `database`,
    // typed twice alike, its strength shown.
    virtual std::optional<SecureBytes> askNewDatabasePassword(const std::filesystem::path& database) = 0;
};

} // namespace karvel::main_window
