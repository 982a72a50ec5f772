// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

#include "platform/file_io.h"

namespace karvel {

// Whether `candidate` is, by its name, a conflict file of `registerFile` that a
// synchronising tool left beside it when the register changed on two
// machines at once:
//   Syncthing  site.sync-conflict-20261213-101500-ABCDEFG.mdb
//   Nextcloud  site (conflicted copy 2026-12-13 101500).mdb
//   Dropbox    site (Anne's conflicted copy 2026-12-13).mdb
// for a register of any name (here site.mdb).
bool isConflictFileOf(const std::filesystem::path& candidate, const std::filesystem::path& registerFile);

// The conflict files of `registerFile` in its folder, plain files only, in
// the order of their names. None when the folder cannot be read.
std::vector<std::filesystem::path> conflictFilesOf(const std::filesystem::path& registerFile);

// What became of a conflict file to be removed after its merge.
enum class ConflictFileRemoval {
    Removed,
    // Another file stands under its name now (a sync tool, or anyone, put
    // it there since the file was read): it was left, to be merged in turn.
    NotTheFileMerged,
    Gone, // nothing under its name any more
};

// Removes the conflict file `file` of `registerFile`, only if its name still
// holds the file that was merged, as it was then (`merged`). The file under
// the name is first taken aside in one step, under a name of its own, so
// that a file put under the name meanwhile is never removed unread: one
// that is not the file merged goes back, or, if the name was taken again
// in between, stays under that name, itself a conflict file's. Throws
// platform::FileIoError when the file cannot be moved or removed.
ConflictFileRemoval removeMergedConflictFile(const std::filesystem::path& file,
                                             const std::filesystem::path& registerFile,
                                             const platform::FileIdentity& merged);

} // namespace karvel
