// SPDX-License-Identifier: GPL-3.0-or-later
#include "conflict_files.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

#include <sodium.h>
#include <unistd.h>

namespace karvel {

namespace {

// Whether `text` has the shape `shape`: "9" a digit, "A" a capital letter
// or a digit, any other character itself.
bool shaped(std::string_view text, std::string_view shape)
{
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool fits = shape[i] == '9' ? digit : shape[i] == 'A' ? digit || (c >= 'A' && c <= 'Z') : c == shape[i];
        if (!fits)
            return false;
    }
    return true;
}

// Without the " (2)" a tool adds when the name is taken already.
std::string_view withoutNumber(std::string_view mark)
{
    const std::size_t open = mark.rfind(" (");
    if (open == std::string_view::npos || !mark.ends_with(')') || open + 3 >= mark.size())
        return mark;
    const std::string_view number = mark.substr(open + 2, mark.size() - open - 3);
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ? mark.substr(0, open)
                                                                                                  : mark;
}

// What each tool puts between the register's stem and its extension.
bool isConflictMark(std::string_view mark)
{
    // Syncthing: ".sync-conflict-20261213-101500-ABCDEFG"
    if (shaped(mark, ".sync-conflict-99999999-999999-AAAAAAA"))
        return true;
    const std::string_view bare = withoutNumber(mark);
    // Nextcloud, ownCloud: " (conflicted copy [user ]2026-12-13 101500)"
    constexpr std::string_view cloudStart = " (conflicted copy ";
    constexpr std::string_view cloudEnd = "9999-99-99 999999)";
    if (bare.starts_with(cloudStart) && bare.size() >= cloudStart.size() + cloudEnd.size()
        && shaped(bare.substr(bare.size() - cloudEnd.size()), cloudEnd)) {
        const std::string_view user = bare.substr(cloudStart.size(), bare.size() - cloudStart.size() - cloudEnd.size());
        return user.empty() || user.ends_with(' ');
    }
    // Dropbox: " (Anne's conflicted copy 2026-12-13)"
    constexpr std::string_view boxEnd = "conflicted copy 9999-99-99)";
    if (bare.starts_with(" (") && bare.size() >= 2 + boxEnd.size()
        && shaped(bare.substr(bare.size() - boxEnd.size()), boxEnd)) {
        const std::string_view owner = bare.substr(2, bare.size() - 2 - boxEnd.size());
        return owner.ends_with(' ') && owner.find_first_of("()") == std::string_view::npos;
    }
    return false;
}

// A name of the shape Syncthing gives its conflict files, whose device part is
// random: no sync tool gives it, and the register's conflict files are looked for
// under it too.
std::filesystem::path asideName(const std::filesystem::path& registerFile)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string device;
    for (int i = 0; i < 7; ++i)
        device += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return registerFile.parent_path()
           / (registerFile.stem().string() + ".sync-conflict-" + stamp + "-" + device
              + registerFile.extension().string());
}

} // namespace

bool isConflictFileOf(const std::filesystem::path& candidate, const std::filesystem::path& registerFile)
{
    const std::string name = candidate.filename().string();
    const std::string stem = registerFile.stem().string();
    const std::string extension = registerFile.extension().string();
    if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) || !name.ends_with(extension))
        return false;
    return isConflictMark(std::string_view(name).substr(stem.size(), name.size() - stem.size() - extension.size()));
}

std::vector<std::filesystem::path> conflictFilesOf(const std::filesystem::path& registerFile)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(registerFile.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        // A link is not followed: a conflict file the tool left is a plain file.
        if (entry->is_regular_file(error) && !entry->is_symlink(error) && isConflictFileOf(entry->path(), registerFile))
            files.push_back(entry->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

ConflictFileRemoval removeMergedConflictFile(const std::filesystem::path& file,
                                             const std::filesystem::path& registerFile,
                                             const platform::FileIdentity& merged)
{
    const std::filesystem::path aside = asideName(registerFile);
    try {
        platform::renameUnlessTaken(file, aside);
    } catch (const platform::FileIoError& error) {
        if (error.code() == std::errc::no_such_file_or_directory)
            return ConflictFileRemoval::Gone;
        throw;
    }
    if (platform::identityOf(aside) == merged) {
        if (::unlink(aside.c_str()) != 0)
            throw platform::FileIoError({errno, std::generic_category()}, "cannot remove " + aside.string());
        return ConflictFileRemoval::Removed;
    }
    try {
        platform::renameUnlessTaken(aside, file);
    } catch (const platform::FileIoError&) {
        // Its name taken again meanwhile: it stays a conflict file under the
        // other name.
    }
    return ConflictFileRemoval::NotTheFileMerged;
}

} // namespace karvel
