// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

namespace karvel {

// Whether `candidate` is, by its name, a copy of `registerFile` that a
// synchronising tool left beside it when the register changed on two
// machines at once:
//   Syncthing  site.sync-conflict-20261213-101500-ABCDEFG.mdb
//   Nextcloud  site (conflicted copy 2026-12-13 101500).mdb
//   Dropbox    site (Anne's conflicted copy 2026-12-13).mdb
// for a register of any name (here site.mdb).
bool isConflictCopyOf(const std::filesystem::path& candidate, const std::filesystem::path& registerFile);

// The conflict copies of `registerFile` in its folder, plain files only, in
// the order of their names. None when the folder cannot be read.
std::vector<std::filesystem::path> conflictCopiesOf(const std::filesystem::path& registerFile);

} // namespace karvel
