// SPDX-License-Identifier: GPL-3.0-or-later
#include "conflict_copies.h"

#include <algorithm>
#include <array>
#include <regex>
#include <string>
#include <system_error>

namespace karvel {

namespace {

// What each tool puts between the register's stem and its extension.
const std::array<std::regex, 3>& conflictMarks()
{
    // Built on the first call only. Each pattern describes just the part between stem and
    // extension, and regex_match must cover all of it.
    static const std::array<std::regex, 3> marks{
        std::regex(R"(\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7})"), // Syncthing
        std::regex(R"( \(conflicted copy (.* )?\d{4}-\d{2}-\d{2} \d{6}\)( \(\d+\))?)"), // Nextcloud, ownCloud
        std::regex(R"( \([^()]*conflicted copy \d{4}-\d{2}-\d{2}\)( \(\d+\))?)"), // Dropbox
    };
    return marks;
}

} // namespace

bool isConflictCopyOf(const std::filesystem::path& candidate, const std::filesystem::path& registerFile)
{
    const std::string name = candidate.filename().string();
    const std::string stem = registerFile.stem().string();
    const std::string extension = registerFile.extension().string();
    // The strict <= rejects the register itself, whose name is exactly stem plus extension, so
    // there must be a mark in between.
    if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) || !name.ends_with(extension))
        return false;
    // For site.mdb and "site (conflicted copy 2026-12-13 101500).mdb", the stem "site" and
    // extension ".mdb" are cut off, leaving " (conflicted copy 2026-12-13 101500)".
    const std::string mark = name.substr(stem.size(), name.size() - stem.size() - extension.size());
    return std::ranges::any_of(conflictMarks(),
                               [&mark](const std::regex& made) { return std::regex_match(mark, made); });
}

std::vector<std::filesystem::path> conflictCopiesOf(const std::filesystem::path& registerFile)
{
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    // Any error, from opening the folder or from stepping on, ends the walk; a folder that cannot
    // be opened gives no copies.
    for (std::filesystem::directory_iterator entry(registerFile.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        // A link is not followed: a copy the tool left is a plain file.
        if (entry->is_regular_file(error) && !entry->is_symlink(error) && isConflictCopyOf(entry->path(), registerFile))
            copies.push_back(entry->path());
    }
    // Directory order is unspecified, so paths are sorted to give a steady order.
    std::sort(copies.begin(), copies.end());
    return copies;
}

} // namespace karvel
