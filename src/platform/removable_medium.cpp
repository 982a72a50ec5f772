// SPDX-License-Identifier: GPL-3.0-or-later
#include "removable_medium.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <pwd.h>
#include <unistd.h>

namespace karvel::platform {

namespace {

// Finds the root of a mounted removable medium by reading the mount table afresh on each call to
// root(). The table's mount points are matched first against entries in this user's desktop mount
// folders, tried in order, and then against the fixed floppy places. Within a folder, the mounted
// entries are sorted and the first is taken, so the result does not depend on directory listing
// order.
std::string userName()
{
    if (const passwd* entry = getpwuid(getuid()))
        return entry->pw_name;
    return {};
}

// The mount table writes characters such as a space as a backslash and three octal digits. For
// example, "My\\040Disk" becomes "My Disk". A backslash not followed by three octal digits is kept
// as it is.
std::string unescape(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3
                && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

} // namespace

// A table that cannot be opened gives no points. Lines with fewer than two fields are skipped.
std::vector<std::filesystem::path> mountPoints(const std::filesystem::path& mountTable)
{
    std::vector<std::filesystem::path> points;
    std::ifstream table(mountTable);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (fields >> device >> point)
            points.emplace_back(unescape(point));
    }
    return points;
}

// Mount folders for the login name under /media and /run/media, then the fixed floppy places.
MountedRemovableMedium::MountedRemovableMedium()
    : MountedRemovableMedium(
        "/proc/self/mounts",
        {std::filesystem::path("/media") / userName(), std::filesystem::path("/run/media") / userName()},
        {"/media/floppy", "/mnt/floppy"})
{
}

MountedRemovableMedium::MountedRemovableMedium(std::filesystem::path mountTable,
                                               std::vector<std::filesystem::path> userFolders,
                                               std::vector<std::filesystem::path> fixedPlaces)
    : mountTable_(std::move(mountTable))
    , userFolders_(std::move(userFolders))
    , fixedPlaces_(std::move(fixedPlaces))
{
}

std::optional<std::filesystem::path> MountedRemovableMedium::root() const
{
    const auto points = mountPoints(mountTable_);
    // A directory entry counts only when its path equals a mount point exactly.
    const std::set<std::filesystem::path> mounted(points.begin(), points.end());
    for (const auto& folder : userFolders_) {
        std::vector<std::filesystem::path> volumes;
        std::error_code code;
        // With an error code, a missing or unreadable folder yields no entries instead of
        // throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder, code))
            if (mounted.contains(entry.path()))
                volumes.push_back(entry.path());
        // When several volumes are mounted in one folder, the lexicographically first path wins.
        std::sort(volumes.begin(), volumes.end());
        if (!volumes.empty())
            return volumes.front();
    }
    // The fixed places are checked only after no user folder holds a mounted volume.
    for (const auto& place : fixedPlaces_)
        if (mounted.contains(place))
            return place;
    return std::nullopt;
}

} // namespace karvel::platform
