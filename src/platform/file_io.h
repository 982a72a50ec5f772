// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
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

std::vector<unsigned char> readWholeFile(const std::filesystem::path& path);

// Replaces `path` so that any reader, and the disk after a crash, sees either
// the previous file whole or the new one whole: the bytes go to a temporary
// file beside it (owner-only), which is flushed to disk and renamed over the
// target, then the folder itself is flushed. `check`, when given, reads the
// flushed temporary file (by its descriptor) before it replaces the target,
// and throws to leave the target as it was.
void writeFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                         const std::function<void(int fd)>& check = {});

// Puts `from` in the place of `to` in one step (both in the same folder),
// and flushes the folder.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the folder and every missing folder above it, each owner-only
// whatever the umask (as the XDG base-directory rules ask for the folders
// of user data). A folder that already exists keeps its mode: it may be a
// shared one such as /tmp or the home folder.
void createPrivateFolders(const std::filesystem::path& folder);

} // namespace karvel::platform
