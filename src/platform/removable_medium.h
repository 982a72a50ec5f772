// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace karvel::platform {

// The removable medium that stands for the floppy drive: where the backup
// archive goes.
class RemovableMedium {
public:
    virtual ~RemovableMedium() = default;
    // The medium's root folder, or none when nothing is mounted.
    virtual std::optional<std::filesystem::path> root() const = 0;
};

// The first volume mounted where the desktop mounts USB sticks and floppy
// disks: under /media/USER/ or /run/media/USER/, in name order, then
// /media/floppy and /mnt/floppy. A folder counts only if something is
// mounted there; a leftover empty folder is not a medium.
class MountedRemovableMedium : public RemovableMedium {
public:
    MountedRemovableMedium();
    // For tests: another mount table and other places to look.
    MountedRemovableMedium(std::filesystem::path mountTable, std::vector<std::filesystem::path> userFolders,
                           std::vector<std::filesystem::path> fixedPlaces);

    std::optional<std::filesystem::path> root() const override;

private:
    std::filesystem::path mountTable_;
    std::vector<std::filesystem::path> userFolders_;
    std::vector<std::filesystem::path> fixedPlaces_;
};

// Mount points listed in a mount table (/proc/self/mounts), with the
// table's octal escapes (\040 for a blank) undone.
std::vector<std::filesystem::path> mountPoints(const std::filesystem::path& mountTable);

} // namespace karvel::platform
