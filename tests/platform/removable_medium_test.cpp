// SPDX-License-Identifier: GPL-3.0-or-later
#include <fstream>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/removable_medium.h"

using namespace karvel::platform;

namespace {

// Every path a test touches lives in one fresh temporary folder: the mount table, the user folders
// and the floppy places.
class RemovableMediumTest : public ::testing::Test {
protected:
    // Paths are built from the folder each time, so tests can name places as relative strings.
    std::filesystem::path path(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    // A mount table listing the given mount points (blanks escaped as the
    // kernel writes them).
    void mounts(const std::vector<std::filesystem::path>& points)
    {
        std::ofstream table(path("mounts"));
        // A proc line always comes first, so the table never lists only the removable volumes.
        table << "proc /proc proc rw 0 0\n";
        for (const auto& point : points) {
            std::string escaped;
            for (char c : point.string())
                escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
            table << "/dev/sdb1 " << escaped << " vfat rw 0 0\n";
        }
    }
    MountedRemovableMedium medium() const
    {
        // The two user folders come first and the floppy places after, and the tests below check
        // that the search keeps this order.
        return MountedRemovableMedium(path("mounts"), {path("media/user"), path("run/media/user")},
                                      {path("media/floppy"), path("mnt/floppy")});
    }

    QTemporaryDir dir;
};

TEST_F(RemovableMediumTest, TheFirstMountedVolumeInNameOrder)
{
    // "empty leftover" exists but is not in the table. "CLE USB" sorts before "ZETA" because 'C' <
    // 'Z', and mnt/floppy is in the floppy list, so it comes after both user volumes.
    for (const char* folder : {"media/user/ZETA", "media/user/CLE USB", "media/user/empty leftover", "mnt/floppy"})
        std::filesystem::create_directories(path(folder));
    mounts({path("mnt/floppy"), path("media/user/ZETA"), path("media/user/CLE USB")});
    EXPECT_EQ(medium().root(), path("media/user/CLE USB"));
}

TEST_F(RemovableMediumTest, AnEmptyFolderIsNotAMedium)
{
    std::filesystem::create_directories(path("media/user/leftover"));
    std::filesystem::create_directories(path("media/floppy"));
    mounts({});
    // Both folders exist, but the table lists no mount point, so a folder alone does not make a
    // medium.
    EXPECT_EQ(medium().root(), std::nullopt);
}

TEST_F(RemovableMediumTest, ThenTheOtherUserFolderThenTheFloppyPlaces)
{
    std::filesystem::create_directories(path("run/media/user/DISK"));
    std::filesystem::create_directories(path("mnt/floppy"));
    // media/user has no volume here, so run/media/user/DISK wins over the mounted floppy. Once the
    // table is rewritten without DISK, the floppy place is chosen.
    mounts({path("mnt/floppy"), path("run/media/user/DISK")});
    EXPECT_EQ(medium().root(), path("run/media/user/DISK"));
    mounts({path("mnt/floppy")});
    EXPECT_EQ(medium().root(), path("mnt/floppy"));
}

TEST(MountTableTest, UndoesTheEscapes)
{
    QTemporaryDir dir;
    const auto table = std::filesystem::path(dir.path().toStdString()) / "mounts";
    // \040 and \011 are the kernel's octal escapes for a blank and a tab, and mountPoints gives
    // them back decoded.
    std::ofstream(table) << "/dev/sdb1 /media/u/MA\\040CLE vfat rw 0 0\n/dev/sdc /media/u/tab\\011x vfat rw 0 0\n";
    EXPECT_EQ(mountPoints(table), (std::vector<std::filesystem::path>{"/media/u/MA CLE", "/media/u/tab\tx"}));
}

} // namespace
