// SPDX-License-Identifier: GPL-3.0-or-later
// The copies synchronising tools leave beside a register changed on two
// machines at once, told by their names.
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "site_register/conflict_files.h"
#include "support/register_fixture.h"

namespace karvel {
namespace {

// Each row pairs a register's file name with a candidate name and the verdict expected. The
// register is put under "/x", so the verdict rests on names alone and no file is read. The rows
// accepted are of two kinds. One has a sync-conflict infix with a date, a time and seven capitals
// or digits, before the register's own extension. The other has "conflicted copy" with a date and
// time, or an owner's "Anne's" form with the date alone and an optional numeric counter.
TEST(ConflictFiles, AreToldByTheNamesEachToolGivesThem)
{
    const struct {
        const char* registerName;
        const char* name;
        bool conflictFile;
    } cases[] = {
        {"site.mdb", "site.sync-conflict-20261213-101500-ABCDEFG.mdb", true},
        {"site.mdb", "site (conflicted copy 2026-12-13 101500).mdb", true},
        {"site.mdb", "site (conflicted copy anne 2026-12-13 101500).mdb", true},
        {"site.mdb", "site (Anne's conflicted copy 2026-12-13).mdb", true},
        {"site.mdb", "site (Anne's conflicted copy 2026-12-13) (1).mdb", true},
        {"mots de passe.kdb", "mots de passe.sync-conflict-20261213-101500-7QX2LMA.kdb", true},
        {"registre", "registre.sync-conflict-20261213-101500-ABCDEFG", true},
        // Not conflict files: the register itself, another register's conflict file,
        // another extension, a copy the user made, a tool's temporary file.
        {"site.mdb", "site.mdb", false},
        {"site.mdb", "autre.sync-conflict-20261213-101500-ABCDEFG.mdb", false},
        {"site.mdb", "site.sync-conflict-20261213-101500-ABCDEFG.bak", false},
        {"site.mdb", "site (copie).mdb", false},
        {"site.mdb", "site.sync-conflict-2026-12-13.mdb", false},
        {"site.mdb", "site.sync-conflict-20261213-101500-abcdefg.mdb", false},
        {"site.mdb", "site (conflicted copy 2026-12-13).mdb", false},
        {"site.mdb", "site (conflicted copy anne2026-12-13 101500).mdb", false},
        {"site.mdb", "site (Anne (maison) conflicted copy 2026-12-13).mdb", false},
        {"site.mdb", "site (Anne's conflicted copy 2026-12-13) (x).mdb", false},
        {"site.mdb", ".syncthing.site.mdb.tmp", false},
        {"site.mdb", "site.mdb.lock", false},
    };
    // The candidate name is streamed after each expectation because all rows share one test, so a
    // failure names its row.
    for (const auto& c : cases)
        EXPECT_EQ(isConflictFileOf(c.name, std::filesystem::path("/x") / c.registerName), c.conflictFile) << c.name;
}

TEST(ConflictFiles, AreFoundBesideTheRegisterAsPlainFilesOnly)
{
    const testing::TempFolder folder;
    const std::filesystem::path file = folder.path("site.mdb");
    for (const char* name : {"site.mdb", "site.sync-conflict-20261213-101500-ABCDEFG.mdb",
                             "site (conflicted copy 2026-12-13 101500).mdb", "notes.txt"})
        std::ofstream(folder.path(name)) << "x";
    // A folder bearing a conflict file's name must not be listed.
    std::filesystem::create_directory(folder.path("site.sync-conflict-20261213-111500-ABCDEFG.mdb"));
    // The link bears a conflict file's name and points at a plain file, so leaving it out shows
    // the kind is taken from the entry, not its target.
    std::filesystem::create_symlink(folder.path("notes.txt"),
                                    folder.path("site.sync-conflict-20261213-121500-ABCDEFG.mdb"));
    EXPECT_EQ(conflictFilesOf(file),
              (std::vector<std::filesystem::path>{folder.path("site (conflicted copy 2026-12-13 101500).mdb"),
                                                  folder.path("site.sync-conflict-20261213-101500-ABCDEFG.mdb")}));
    // A folder that does not exist gives an empty list; a throw would fail the test.
    EXPECT_TRUE(conflictFilesOf(folder.path("none/site.mdb")).empty());
}

// What the name holds when the merged conflict file is to go: only the very file
// read, unchanged, is removed; whatever else stands there stays to be
// merged in turn, under the conflict file's name.
TEST(ConflictFiles, OnlyTheVeryFileMergedIsRemoved)
{
    const testing::TempFolder folder;
    const std::filesystem::path file = folder.path("site.mdb");
    const std::filesystem::path conflictFile = folder.path("site.sync-conflict-20261213-101500-ABCDEFG.mdb");
    // Truncating makes each write replace the whole content, so no case inherits text from the one
    // before.
    const auto write = [](const std::filesystem::path& where, const std::string& text) {
        std::ofstream(where, std::ios::binary | std::ios::trunc) << text;
    };
    const auto read = [](const std::filesystem::path& where) {
        std::ifstream in(where, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The register at `file` is never created, so any name listed here is something the removal
    // left behind, such as a file moved aside.
    const auto others = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path("")))
            if (entry.path() != conflictFile)
                names.push_back(entry.path().filename().string());
        return names;
    };

    // afterTheMerge runs between taking the merged file's identity and asking for its removal,
    // standing for what another process did meanwhile.
    const struct {
        const char* what;
        std::function<void()> afterTheMerge;
        ConflictFileRemoval removal;
        const char* leftUnderTheName; // nullptr: nothing
    } cases[] = {
        {"the same file, unchanged", [] {}, ConflictFileRemoval::Removed, nullptr},
        {"another file renamed over it",
         [&] {
             // A new file is renamed onto the name, so the name now leads to another file than the
             // one whose identity was taken.
             write(folder.path("arrived"), "arrivé après");
             std::filesystem::rename(folder.path("arrived"), conflictFile);
         },
         ConflictFileRemoval::NotTheFileMerged, "arrivé après"},
        {"the same file written since", [&] { write(conflictFile, "réécrit, plus long"); },
         ConflictFileRemoval::NotTheFileMerged, "réécrit, plus long"},
        {"nothing any more", [&] { std::filesystem::remove(conflictFile); }, ConflictFileRemoval::Gone, nullptr},
    };
    // Each case first writes "fusionnée" and takes that file's identity, as a merge that has just
    // read the conflict file would.
    for (const auto& c : cases) {
        write(conflictFile, "fusionnée");
        const std::optional<platform::FileIdentity> merged = platform::identityOf(conflictFile);
        // ASSERT leaves the whole test, not just this case, since removal cannot be asked without
        // an identity.
        ASSERT_TRUE(merged) << c.what;
        c.afterTheMerge();
        EXPECT_EQ(removeMergedConflictFile(conflictFile, file, *merged), c.removal) << c.what;
        // What stands under the name, if it is not the merged file, must keep its own content;
        // otherwise the name must be free.
        if (c.leftUnderTheName)
            EXPECT_EQ(read(conflictFile), c.leftUnderTheName) << c.what;
        else
            EXPECT_FALSE(std::filesystem::exists(conflictFile)) << c.what;
        // The streamed message is built only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(others().empty()) << c.what << ": left " << others().front();
        // Clears the name for the next case; std::filesystem::remove returns false, without
        // throwing, when nothing is there.
        std::filesystem::remove(conflictFile);
    }
}

} // namespace
} // namespace karvel
