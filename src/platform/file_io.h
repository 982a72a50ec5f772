// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace karvel::platform {

class FileIoError : public std::runtime_error {
public:
    FileIoError(std::error_code code, const std::string& what);
    std::error_code code() const noexcept { return code_; }

private:
    std::error_code code_;
};

// What stands under a name where a plain file is expected.
enum class FileKind { Link, Folder, Pipe, Device, Socket, Other };

// A name that holds a link, a folder, a pipe or a device where a plain file
// is expected: nothing was read through it or written over it.
class NotAPlainFile : public FileIoError {
public:
    NotAPlainFile(const std::filesystem::path& path, FileKind kind);
    const std::filesystem::path& path() const noexcept { return path_; }
    FileKind kind() const noexcept { return kind_; }

private:
    std::filesystem::path path_;
    FileKind kind_;
};

// A file larger than its reader accepts: refused before it is read.
class FileTooLarge : public FileIoError {
public:
    explicit FileTooLarge(const std::filesystem::path& path);
};

// A file whose size or time of change moved while it was read (another
// program was writing it, or cut it short): what was read is not a whole
// file.
class FileChangedWhileRead : public FileIoError {
public:
    explicit FileChangedWhileRead(const std::filesystem::path& path);
};

// Reads the plain file under that name whole. It never blocks (a pipe or a
// device is refused at once) and never follows a link. Throws NotAPlainFile
// or FileIoError.
std::vector<unsigned char> readWholeFile(const std::filesystem::path& path);

// A plain file read from one descriptor, opened as readWholeFile opens (no
// link followed, no wait on a pipe), and refused when it is larger than
// `limit` (FileTooLarge); `checkUnchanged()` after the reading refuses a
// file whose size or times moved meanwhile (FileChangedWhileRead).
class SteadyFile {
public:
    SteadyFile(const std::filesystem::path& path, std::uintmax_t limit);
    ~SteadyFile();
    SteadyFile(const SteadyFile&) = delete;
    SteadyFile& operator=(const SteadyFile&) = delete;

    // Read from where the descriptor stands, for a reader of its own.
    int descriptor() const noexcept { return fd_; }
    // Its first `count` bytes (fewer if it is shorter), the descriptor left
    // where it stands.
    std::vector<unsigned char> head(std::size_t count) const;
    // The whole file, which must be as long as it said.
    std::vector<unsigned char> readAll();
    void checkUnchanged() const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uintmax_t size_ = 0;
    struct Times {
        long long modifiedSeconds, modifiedNanoseconds, changedSeconds, changedNanoseconds;
    } times_{};
};

// Reads the plain file whole from one descriptor, as readWholeFile does,
// refusing one larger than `limit` before reading it (FileTooLarge) and one
// that changed while it was read (FileChangedWhileRead).
std::vector<unsigned char> readSteadyFile(const std::filesystem::path& path, std::uintmax_t limit);

// Which file a name held when it was read, and as it was then: another file
// put under the name since, or this one written since, is not the same.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Reads the plain file whole, as readWholeFile does: its first bytes into
// `head`, the rest into memory that `allocateRest(size)` gives (at least
// `size` bytes; nothing zero-filled), which may throw to read no further.
// Returns how many bytes were read in all (fewer if the file is shorter
// than it said); `identity`, when given, receives the file's.
std::size_t readWholeFileInto(const std::filesystem::path& path, std::span<unsigned char> head,
                              const std::function<unsigned char*(std::size_t size)>& allocateRest,
                              FileIdentity* identity = nullptr);

// The identity of the plain file under that name, no link followed; none
// when the name holds nothing, or something else than a plain file.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

// Gives the file under `from` the name `to` in one step, unless `to` is
// taken (FileIoError with std::errc::file_exists, nothing moved). Throws
// FileIoError.
void renameUnlessTaken(const std::filesystem::path& from, const std::filesystem::path& to);

// The first `count` bytes of the plain file (fewer if it is shorter), read
// as readWholeFile reads.
std::vector<unsigned char> readFileStart(const std::filesystem::path& path, std::size_t count);

// What the temporary file of a write adds to the file's name: a mark no one
// gives a file of their own, then six random characters.
inline constexpr const char* TemporaryMark = ".karvel-temp.";
inline constexpr const char* TemporarySuffix = ".karvel-temp.XXXXXX";

// A file written beside `path` (owner-only, under the name and
// TemporarySuffix) and flushed to disk, that takes the name in one step
// when put in place, and is removed if it never is. A link under the name
// is replaced, never written through; a folder, a pipe or a device there is
// refused (NotAPlainFile). `check`, when given, reads the flushed file (by
// its descriptor) and throws to leave the name as it is. The error of a
// failed write is the system's own (a full disk says so).
class StagedFile {
public:
    StagedFile(const std::filesystem::path& path, std::span<const unsigned char> bytes,
               const std::function<void(int fd)>& check = {});
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile& operator=(StagedFile&&) = delete;

    // Renames it over the name, then flushes the folder.
    void putInPlace();

private:
    std::filesystem::path path_;
    std::string name_; // empty once in place
};

// Replaces `path` so that any reader, and the disk after a crash, sees either
// the previous file whole or the new one whole: a StagedFile put in place at
// once.
void writeFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                         const std::function<void(int fd)>& check = {});

// Removes the temporary files that writes of `path` left behind when the
// process died between writing and renaming, and only what is certainly
// such a file: named with the mark, a plain file of this user, older than
// `olderThan` (a younger one may be another instance's save in flight), and
// whose first bytes (at most `headBytes`) `isOurs` recognises. Anything else
// is left as it is. Returns how many went.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& path, std::chrono::seconds olderThan,
                                      std::size_t headBytes,
                                      const std::function<bool(std::span<const unsigned char> head)>& isOurs);

// Copies the plain file under `path` beside it, owner-only and written
// safely, as `path` + "." + `label` + "-" + the local date and time
// (2026-12-13-103512), then removes the oldest of these copies beyond the
// `kept` newest. Returns the copy's name.
std::filesystem::path keepDatedCopy(const std::filesystem::path& path, const std::string& label, std::size_t kept,
                                    std::chrono::system_clock::time_point now);

// Puts `from` in the place of `to` in one step (both in the same folder),
// and flushes the folder.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the folder and every missing folder above it, each owner-only
// whatever the umask (as the XDG base-directory rules ask for the folders
// of user data). A folder that already exists keeps its mode: it may be a
// shared one such as /tmp or the home folder.
void createPrivateFolders(const std::filesystem::path& folder);

} // namespace karvel::platform
