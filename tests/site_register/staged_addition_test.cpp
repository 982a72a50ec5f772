// SPDX-License-Identifier: GPL-3.0-or-later
// Many records added in two steps: the long one away from the register, so
// it can run off the window's thread and be dropped whole.
#include <gtest/gtest.h>

#include "site_register/register_error.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Tests adding records in two steps: stage takes the records, prepare does the long write away
// from the register, and commit makes them the register's. Each test starts from a register of two
// records, r0 and r1, in a temporary folder. The tests check the file, the table and the folder's
// entry count at four points: after a commit, after a stage dropped once prepared, after another
// instance saves between prepare and commit, and after a preparation that cannot write.
std::vector<SiteRecord> incoming(int count)
{
    std::vector<SiteRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        records.push_back(site(numbered("new", i)));
    return records;
}

std::size_t filesIn(const std::filesystem::path& folder)
{
    // Counts each entry of the folder, files and subfolders alike, without going into subfolders;
    // once a stage is over the tests expect exactly two, the register and its lock.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class StagedAdditionTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::filesystem::path file = folder.path("karvel1/site.mdb");
    // Two records to start with, so the counts below begin at 2 and reach 5 once three records are
    // committed.
    SiteRegister reg = numberedRegister(file, 2);
};

TEST_F(StagedAdditionTest, PreparedThenCommittedIsOneSaveOfEveryRecord)
{
    StagedAddition staged = reg.stage(incoming(3));
    staged.prepare();
    EXPECT_EQ(reg.table().count(), 2u) << "nothing is the register's before the commit";
    EXPECT_EQ(siteNamesIn(file, "pw").size(), 2u);
    reg.commit(std::move(staged));
    const std::vector<std::string> expected = {"r0", "r1", "new0", "new1", "new2"};
    EXPECT_EQ(siteNamesIn(file, "pw"), expected);
    EXPECT_EQ(reg.table().count(), 5u);
    // bookmarkAt(4) is the fifth record of r0, r1, new0, new1, new2, so it must read back as new2.
    EXPECT_EQ(reg.table().read(reg.table().bookmarkAt(4)), site("new2"));
    reg.add(site("after")); // the register goes on from the committed file
    EXPECT_EQ(siteNamesIn(file, "pw").size(), 6u);
    EXPECT_EQ(filesIn(file.parent_path()), 2u) << "the register and its lock, no temporary";
}

// What a cancel does: the prepared stage is dropped.
TEST_F(StagedAdditionTest, DroppedAfterItsPreparationLeavesTheFileAndTheTableAsTheyWere)
{
    // Comparing the whole file byte for byte catches any change at all, not just a change in the
    // record names.
    const auto before = platform::readWholeFile(file);
    {
        // Leaving this scope is the only thing that ends the stage; no commit follows prepare.
        StagedAddition staged = reg.stage(incoming(50));
        staged.prepare();
    }
    EXPECT_EQ(platform::readWholeFile(file), before);
    EXPECT_EQ(reg.table().count(), 2u);
    EXPECT_EQ(filesIn(file.parent_path()), 2u) << "its temporary is gone";
}

TEST_F(StagedAdditionTest, AnotherInstancesSaveMeanwhileIsKeptBesideTheRecords)
{
    StagedAddition staged = reg.stage(incoming(2));
    staged.prepare();
    {
        // A second register object, opened from the file as it is on disk, which saves a record
        // between this stage's prepare and its commit.
        auto other = LockedRegister::read(file).unlock(password("pw"));
        other.add(site("elsewhere"));
    }
    reg.commit(std::move(staged));
    // The other instance's record comes before the staged ones: the commit adds to the file as it
    // is at commit time, not as it was at prepare.
    const std::vector<std::string> expected = {"r0", "r1", "elsewhere", "new0", "new1"};
    EXPECT_EQ(siteNamesIn(file, "pw"), expected);
    EXPECT_EQ(filesIn(file.parent_path()), 2u);
}

TEST_F(StagedAdditionTest, APreparationThatCannotWriteChangesNothing)
{
    StagedAddition staged = reg.stage(incoming(2));
    UnwritableFolder blocked(file, folder.path("aside"));
    // prepare must throw SaveFailed while the folder is blocked; after restore, the file and the
    // table must both still hold the original two records.
    EXPECT_THROW(staged.prepare(), SaveFailed);
    blocked.restore();
    EXPECT_EQ(siteNamesIn(file, "pw").size(), 2u);
    EXPECT_EQ(reg.table().count(), 2u);
}

} // namespace
