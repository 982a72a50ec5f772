// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvel::platform {

namespace {

// Takes errno as it stands, so each caller builds it straight after the system call that failed,
// before other calls may set errno again.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// Owns one descriptor and closes it once: a negative value (a failed open kept as is) means none,
// and a move or release leaves -1 behind so the old owner closes nothing.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over without closing it; SteadyFile keeps its descriptor this way once
    // every check has passed.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Flushing the folder makes a rename inside it last across a crash; failing to open it or to flush
// it both throw with the system's error.
void syncFolder(const std::filesystem::path& folder)
{
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        throw FileIoError(lastError(), "cannot flush folder " + folder.string());
}

} // namespace

// The message is `what` then the code's text, e.g. "cannot open x" becomes "cannot open x: "
// followed by the system's wording for that errno.
FileIoError::FileIoError(std::error_code code, const std::string& what)
    : std::runtime_error(what + ": " + code.message())
    , code_(code)
{
}

NotAPlainFile::NotAPlainFile(const std::filesystem::path& path, FileKind kind)
    : FileIoError(std::make_error_code(std::errc::invalid_argument),
                  path.string() + " is not a plain file (a link, a folder, a pipe or a device)")
    , path_(path)
    , kind_(kind)
{
}

FileTooLarge::FileTooLarge(const std::filesystem::path& path)
    : FileIoError(std::make_error_code(std::errc::file_too_large), "cannot read " + path.string())
{
}

FileChangedWhileRead::FileChangedWhileRead(const std::filesystem::path& path)
    : FileIoError(std::make_error_code(std::errc::resource_unavailable_try_again),
                  path.string() + " changed while it was read")
{
}

namespace {

// Tests the mode from the most specific kind down; a link can only show here from lstat, since
// fstat on an open descriptor never reports one.
FileKind kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

// Opens the plain file under that name for reading: never blocks on a pipe
// or a device, never follows a link.
Descriptor openPlainFile(const std::filesystem::path& path, struct stat& info)
{
    // O_NONBLOCK lets a pipe with no writer open at once instead of waiting, O_NOFOLLOW makes a
    // final link fail with ELOOP, and O_NOCTTY keeps a terminal from becoming the controlling one.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        if (errno == ELOOP)
            throw NotAPlainFile(path, FileKind::Link);
        throw FileIoError(lastError(), "cannot open " + path.string());
    }
    if (::fstat(file.get(), &info) != 0)
        throw FileIoError(lastError(), "cannot stat " + path.string());
    // The kind is checked on the opened descriptor itself, so a name swapped after the check
    // cannot change what is read.
    if (!S_ISREG(info.st_mode))
        throw NotAPlainFile(path, kindOf(info.st_mode));
    return file;
}

// Reads up to `count` bytes: from `at` when given (the descriptor's place
// left as it is), else from where the descriptor stands. Fewer only at the
// file's end.
std::size_t readFully(int fd, const std::filesystem::path& path, unsigned char* into, std::size_t count,
                      std::optional<off_t> at = std::nullopt)
{
    // With `at`, pread reads at at + done and leaves the descriptor's place alone; otherwise each
    // read moves it on.
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = at ? ::pread(fd, into + done, count - done, *at + static_cast<off_t>(done))
                             : ::read(fd, into + done, count - done);
        if (n < 0) {
            // A signal before any byte came is retried; any other error throws.
            if (errno == EINTR)
                continue;
            throw FileIoError(lastError(), "cannot read " + path.string());
        }
        // E.g. count 10 on a file cut to 6 bytes: the second read returns 0 and 6 is returned.
        if (n == 0)
            break; // shrank while reading
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t readInto(const Descriptor& file, const std::filesystem::path& path, unsigned char* into, std::size_t count)
{
    return readFully(file.get(), path, into, count);
}

// Allocates `count` bytes first, then shrinks to what was read, so a shorter file gives a shorter
// vector.
std::vector<unsigned char> readUpTo(const Descriptor& file, const std::filesystem::path& path, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    bytes.resize(readInto(file, path, bytes.data(), count));
    return bytes;
}

} // namespace

std::vector<unsigned char> readWholeFile(const std::filesystem::path& path)
{
    struct stat info {};
    const Descriptor file = openPlainFile(path, info);
    // The size is the one fstat gave at opening: a file that grew since is read only that far.
    return readUpTo(file, path, static_cast<std::size_t>(info.st_size));
}

// The descriptor stays owned by the local Descriptor until every check passes, so a throw closes
// it; only then does fd_ take it over.
SteadyFile::SteadyFile(const std::filesystem::path& path, std::uintmax_t limit)
    : path_(path)
{
    struct stat info {};
    Descriptor file = openPlainFile(path, info);
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        throw FileTooLarge(path);
    // Size and both times are recorded at opening for checkUnchanged to compare against later.
    size_ = static_cast<std::uintmax_t>(info.st_size);
    times_ = {info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
    fd_ = file.release();
}

SteadyFile::~SteadyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::vector<unsigned char> SteadyFile::head(std::size_t count) const
{
    // Capped by the recorded size, e.g. count 64 on a 10-byte file asks for 10; pread at 0 leaves
    // the descriptor where readAll expects it.
    std::vector<unsigned char> bytes(std::min<std::uintmax_t>(count, size_));
    bytes.resize(readFully(fd_, path_, bytes.data(), bytes.size(), 0));
    return bytes;
}

std::vector<unsigned char> SteadyFile::readAll()
{
    // One byte more than the size said tells a file that grew meanwhile.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size_) + 1);
    // Reads from where the descriptor stands; e.g. size 100 gives a 101-byte buffer, so 101 bytes
    // read means it grew and 99 means it shrank, and both throw.
    const std::size_t done = readFully(fd_, path_, bytes.data(), bytes.size());
    if (done != size_)
        throw FileChangedWhileRead(path_);
    // Drops the spare byte, which stayed unused.
    bytes.resize(done);
    return bytes;
}

// Compares a fresh fstat of the same descriptor, nanoseconds included; the change time moves on
// any write or metadata change, even one that sets the modification time back.
void SteadyFile::checkUnchanged() const
{
    struct stat after {};
    if (::fstat(fd_, &after) != 0)
        throw FileIoError(lastError(), "cannot stat " + path_.string());
    const Times now{after.st_mtim.tv_sec, after.st_mtim.tv_nsec, after.st_ctim.tv_sec, after.st_ctim.tv_nsec};
    if (static_cast<std::uintmax_t>(after.st_size) != size_ || now.modifiedSeconds != times_.modifiedSeconds
        || now.modifiedNanoseconds != times_.modifiedNanoseconds || now.changedSeconds != times_.changedSeconds
        || now.changedNanoseconds != times_.changedNanoseconds)
        throw FileChangedWhileRead(path_);
}

std::vector<unsigned char> readSteadyFile(const std::filesystem::path& path, std::uintmax_t limit)
{
    SteadyFile file(path, limit);
    std::vector<unsigned char> bytes = file.readAll();
    // Checked after the whole read, so a change that happened during the read shows.
    file.checkUnchanged();
    return bytes;
}

namespace {

// Device and inode tell which file it is; size and modification time tell whether it was written
// since.
FileIdentity identityFrom(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileIdentity> identityOf(const std::filesystem::path& path)
{
    struct stat info {};
    // lstat, so a link gives none; any failure to stat also gives none rather than an error.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return identityFrom(info);
}

void renameUnlessTaken(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // RENAME_NOREPLACE makes the kernel test and move in one step (a Linux call), failing with
    // EEXIST when `to` exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        throw FileIoError(lastError(), "cannot rename " + from.string() + " to " + to.string());
}

std::size_t readWholeFileInto(const std::filesystem::path& path, std::span<unsigned char> head,
                              const std::function<unsigned char*(std::size_t size)>& allocateRest,
                              FileIdentity* identity)
{
    struct stat info {};
    const Descriptor file = openPlainFile(path, info);
    if (identity)
        *identity = identityFrom(info);
    const auto size = static_cast<std::size_t>(info.st_size);
    // E.g. a 100-byte file and a 16-byte head: 16 bytes go to the head and allocateRest is asked
    // for 84.
    const std::size_t headSize = std::min(size, head.size());
    const std::size_t headRead = readInto(file, path, head.data(), headSize);
    // A head read short means the file shrank, and the rest is never allocated.
    if (headRead < headSize)
        return headRead;
    // allocateRest is called whenever the head filled, with zero when nothing is left, e.g. a
    // 10-byte file with a 16-byte head.
    return headRead + readInto(file, path, allocateRest(size - headSize), size - headSize);
}

std::vector<unsigned char> readFileStart(const std::filesystem::path& path, std::size_t count)
{
    struct stat info {};
    const Descriptor file = openPlainFile(path, info);
    // Capped at the size seen at opening, so a smaller count reads no more than asked.
    return readUpTo(file, path, std::min(count, static_cast<std::size_t>(info.st_size)));
}

StagedFile::StagedFile(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                       const std::function<void(int fd)>& check)
    : path_(path)
    , name_(path.string() + TemporarySuffix)
{
    // The name is replaced, never written through: a link there is replaced
    // by the file, not followed; anything but a plain file is refused.
    struct stat there {};
    // A failed lstat, as when the name is still free, passes; a link passes because rename
    // replaces the link itself.
    if (::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        throw NotAPlainFile(path, kindOf(there.st_mode));

    // mkostemp replaces the six X's in name_ in place, so name_ is the real temporary name from
    // here on.
    Descriptor file(::mkostemp(name_.data(), O_CLOEXEC)); // owner-only, and a name no one else holds
    if (file.get() < 0) {
        // Cleared so the destructor does not unlink a name no file was made under.
        name_.clear();
        throw FileIoError(lastError(), "cannot create a file beside " + path.string());
    }
    try {
        std::size_t done = 0;
        // write may take fewer bytes than given, so the loop goes on from where it stopped.
        while (done < bytes.size()) {
            const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw FileIoError(lastError(), "cannot write " + path.string());
            }
            done += static_cast<std::size_t>(n);
        }
        // Flushed before `check` and before any rename, so the name can only point at data already
        // on disk.
        if (::fsync(file.get()) != 0)
            throw FileIoError(lastError(), "cannot flush " + path.string());
        if (check)
            check(file.get());
    } catch (...) {
        ::unlink(name_.c_str());
        throw;
    }
}

StagedFile::~StagedFile()
{
    // Removes a staged file that was never put in place.
    if (!name_.empty())
        ::unlink(name_.c_str());
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_))
    , name_(std::exchange(other.name_, std::string()))
{
}

void StagedFile::putInPlace()
{
    if (::rename(name_.c_str(), path_.c_str()) != 0)
        throw FileIoError(lastError(), "cannot replace " + path_.string());
    // Cleared straight after the rename so the destructor removes nothing; if the folder flush
    // then throws, the new file is already in place.
    name_.clear();
    syncFolder(path_.parent_path().empty() ? std::filesystem::path(".") : path_.parent_path());
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                         const std::function<void(int fd)>& check)
{
    // If construction throws, nothing is renamed and the old file stays whole.
    StagedFile(path, bytes, check).putInPlace();
}

namespace {

// Whether the file under that name is a leftover of this user's own writes:
// a plain file, written before `before`, whose first bytes `isOurs`
// recognises. A link, a pipe or a file gone meanwhile is not.
bool isLeftover(const std::filesystem::path& path, std::chrono::system_clock::time_point before, std::size_t headBytes,
                const std::function<bool(std::span<const unsigned char> head)>& isOurs)
{
    try {
        struct stat info {};
        const Descriptor file = openPlainFile(path, info);
        // Modification time cut to whole seconds, compared against now minus olderThan.
        const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
        // A file owned by another user, or written more recently than the cutoff, is kept.
        if (info.st_uid != ::geteuid() || written > before)
            return false;
        return isOurs(readUpTo(file, path, std::min(headBytes, static_cast<std::size_t>(info.st_size))));
    } catch (const FileIoError&) {
        return false;
    }
}

} // namespace

std::size_t removeLeftoverTemporaries(const std::filesystem::path& path, std::chrono::seconds olderThan,
                                      std::size_t headBytes,
                                      const std::function<bool(std::span<const unsigned char> head)>& isOurs)
{
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const std::string prefix = path.filename().string() + TemporaryMark;
    // Temporary names are exactly the prefix plus six characters: e.g. a 4-character file name
    // gives 4 + 19 = 23.
    const std::size_t length = path.filename().string().size() + std::char_traits<char>::length(TemporarySuffix);
    const auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    std::error_code code;
    // A folder that cannot be opened sets `code` and gives an empty loop instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != length || !name.starts_with(prefix))
            continue;
        if (!isLeftover(entry.path(), now - olderThan, headBytes, isOurs))
            continue;
        // A file that cannot be unlinked is not counted.
        if (::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

namespace {

// "2026-12-13-103512", local time: names sorted by name are sorted by age.
std::string dateStamp(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // localtime_r fills a local copy, so no shared buffer is touched.
    localtime_r(&seconds, &local);
    char stamp[32];
    // The format gives exactly 17 characters, well inside the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return stamp;
}

// Whether `rest` is a stamp as dateStamp writes it, with or without a
// "-N" that told two copies of one second apart.
bool isDateStamp(std::string_view rest)
{
    // Each 'd' must be a digit and every other character must match exactly.
    constexpr std::string_view Shape = "dddd-dd-dd-dddddd";
    if (rest.size() < Shape.size())
        return false;
    for (std::size_t i = 0; i < Shape.size(); ++i)
        if (Shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(rest[i])) : rest[i] != Shape[i])
            return false;
    rest.remove_prefix(Shape.size());
    if (rest.empty())
        return true;
    // A suffix is "-" then 1 to 6 digits ("-12" passes, "-" or "-1234567" does not), which keeps
    // the later stoi within int.
    if (rest.front() != '-' || rest.size() < 2 || rest.size() > 7)
        return false;
    return std::all_of(rest.begin() + 1, rest.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

} // namespace

std::filesystem::path keepDatedCopy(const std::filesystem::path& path, const std::string& label, std::size_t kept,
                                    std::chrono::system_clock::time_point now)
{
    const std::string prefix = path.filename().string() + "." + label + "-";
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // The copies there already, by date, then by the number that tells two
    // of one second apart.
    using Copy = std::pair<std::string, int>;
    std::vector<Copy> copies;
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
        const std::string name = entry.path().filename().string();
        // Clamped so a name shorter than the prefix gives an empty rest rather than throwing.
        const std::string_view rest = std::string_view(name).substr(std::min(prefix.size(), name.size()));
        // Only plain files count, so a link or folder with such a name is neither numbered against
        // nor removed.
        if (name.starts_with(prefix) && isDateStamp(rest)
            && entry.symlink_status(code).type() == std::filesystem::file_type::regular)
            copies.emplace_back(std::string(rest.substr(0, 17)),
                                rest.size() > 17 ? std::stoi(std::string(rest.substr(18))) : 1);
    }
    // After every copy of the same second, so that it sorts as the newest.
    Copy made(dateStamp(now), 1);
    // E.g. copies of this second unnumbered (1) and "-2" make the new one 3, written with "-3".
    for (const Copy& copy : copies)
        if (copy.first == made.first)
            made.second = std::max(made.second, copy.second + 1);
    const auto nameOf = [&prefix](const Copy& copy) {
        // Number 1 is written without a suffix, as the first copy of each second.
        return prefix + copy.first + (copy.second > 1 ? "-" + std::to_string(copy.second) : std::string());
    };
    std::filesystem::path written = folder / nameOf(made);
    // The source is read and written before any old copy is removed, so a failed read removes
    // nothing.
    writeFileAtomically(written, readWholeFile(path));
    copies.push_back(made);

    // Pairs sort by stamp text, which is chronological, then by number as an int, so "-10" comes
    // after "-9".
    std::sort(copies.begin(), copies.end());
    // Removes all but the last `kept`, e.g. kept 3 of 5 removes the first two; errors in removal
    // are ignored.
    for (std::size_t i = 0; i + kept < copies.size(); ++i)
        std::filesystem::remove(folder / nameOf(copies[i]), code);
    return written;
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // rename replaces `to` in one step; the folder flush after it makes the swap survive a crash.
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw FileIoError(lastError(), "cannot replace " + to.string());
    syncFolder(to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path());
}

void createPrivateFolders(const std::filesystem::path& folder)
{
    std::filesystem::path walked;
    // Walks the path one element at a time from its root, so an absolute path starts at "/".
    for (const auto& part : folder) {
        walked /= part;
        if (::mkdir(walked.c_str(), S_IRWXU) == 0) {
            // mkdir's mode passes through the umask, which may only take
            // bits away; the folder is owner-only as made.
            continue;
        }
        // Any error but an existing name stops the walk.
        if (errno != EEXIST)
            throw FileIoError(lastError(), "cannot create folder " + walked.string());
        struct stat status {};
        // stat follows links, so an existing link to a folder is accepted, while a plain file in
        // the path throws not_a_directory.
        if (::stat(walked.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            throw FileIoError(std::make_error_code(std::errc::not_a_directory),
                              "cannot create folder " + walked.string());
    }
}

} // namespace karvel::platform
