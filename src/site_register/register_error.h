// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace karvel {

// Every failure of the register derives from this, so a command's error trap
// catches the register's own errors and nothing else.
class RegisterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a register file could not be opened.
enum class FileProblem {
    Missing,
    Unreadable,
    NotAPlainFile, // a link, a folder, a pipe or a device under the name
    Empty,
    NotARegister, // some other kind of file
    UnsupportedVersion, // a register written by a later format
    Truncated,
    HeaderDamaged,
    KdfLimitsRefused, // key-derivation cost beyond what this program accepts
    ContentDamaged, // the sealed part fails authentication
    BadDatabase, // authentic, but not a usable table of sites
    TooLarge, // larger than any register: refused before it is read
};

class RegisterFileError : public RegisterError {
public:
    RegisterFileError(FileProblem problem, std::filesystem::path path, const std::string& detail = {});
    FileProblem problem() const noexcept { return problem_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    FileProblem problem_;
    std::filesystem::path path_;
};

// The master password does not open the file (or, on a reload, the file was
// sealed under another master password than the one in use).
class WrongPassword : public RegisterError {
public:
    WrongPassword()
        : RegisterError("wrong master password")
    {
    }
};

// The register could not be written; the file on disk is unchanged.
class SaveFailed : public RegisterError {
public:
    SaveFailed(std::filesystem::path path, const std::string& reason);
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// The register's lock could not be taken, so nothing was written: its lock
// file belongs to another user (who could hold it for ever), another instance
// held it past the wait, or the user stopped waiting.
class LockNotTaken : public SaveFailed {
public:
    enum class Why { ForeignOwner, HeldTooLong, Cancelled };
    LockNotTaken(std::filesystem::path path, std::filesystem::path lockFile, Why why, std::string owner = {});
    const std::filesystem::path& lockFile() const noexcept { return lockFile_; }
    Why why() const noexcept { return why_; }
    // The lock file's owner, for ForeignOwner.
    const std::string& owner() const noexcept { return owner_; }

private:
    std::filesystem::path lockFile_;
    Why why_;
    std::string owner_;
};

class NoCurrentRecord : public RegisterError {
public:
    NoCurrentRecord()
        : RegisterError("no current record")
    {
    }
};

class BookmarkNotFound : public RegisterError {
public:
    BookmarkNotFound()
        : RegisterError("the bookmarked record no longer exists")
    {
    }
};

// Another instance of the program deleted the record this one meant to change
// or delete.
class RecordGone : public RegisterError {
public:
    RecordGone()
        : RegisterError("the record was deleted by another instance of the program")
    {
    }
};

// Another instance sealed the register under another master password since this
// one opened it: nothing can be written with the key in use.
class RegisterResealed : public RegisterError {
public:
    explicit RegisterResealed(std::filesystem::path path)
        : RegisterError("the register was sealed under another master password")
        , path_(std::move(path))
    {
    }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// The register is locked: its key and records are not in memory.
class RegisterLocked : public RegisterError {
public:
    RegisterLocked()
        : RegisterError("the register is locked")
    {
    }
};

class NothingModified : public RegisterError {
public:
    NothingModified()
        : RegisterError("no record added or changed since the table was opened")
    {
    }
};

// The in-memory database refused an operation (out of memory, for instance).
class DatabaseError : public RegisterError {
public:
    using RegisterError::RegisterError;
};

} // namespace karvel
