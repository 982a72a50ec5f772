// SPDX-License-Identifier: GPL-3.0-or-later
// A register replaced from outside by a file that lacks what this machine
// wrote (a sync tool keeping no conflict file, a copy made by hand): what
// this machine wrote comes back, whatever write comes next, and nothing the
// other machine did is undone.
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "site_register/record_source.h"
#include "site_register/register_error.h"
#include "site_register/site_import.h"
#include "support/fake_clock.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

std::set<std::string> sitesIn(const std::filesystem::path& file)
{
    const std::vector<std::string> names = siteNamesIn(file, "pw");
    return {names.begin(), names.end()};
}

class OwnStateTest : public ::testing::Test {
public:
    void SetUp() override
    {
        temp.emplace(); // afresh for each case of a table
        ours = at("sync/site.mdb");
        theirs = at("other-machine/site.mdb");
        numberedRegister(ours, 3);
        std::filesystem::create_directories(theirs.parent_path());
        std::filesystem::copy_file(ours, theirs);
        kept = OwnState::fileFor(at("data"), ours);
    }

    // This machine's register, keeping its own state.
    SiteRegister openOurs() const
    {
        SiteRegister reg = LockedRegister::read(ours).unlock(password("pw"));
        reg.useClock(ourClock);
        reg.keepOwnState(OwnState(kept));
        return reg;
    }
    SiteRegister openTheirs() const
    {
        SiteRegister reg = LockedRegister::read(theirs).unlock(password("pw"));
        reg.useClock(theirClock);
        return reg;
    }

    std::filesystem::path at(const std::string& name) const { return temp->path(name); }

    std::optional<TempFolder> temp;
    std::filesystem::path ours;
    std::filesystem::path theirs;
    std::filesystem::path kept;
    std::shared_ptr<FakeClock> ourClock = std::make_shared<FakeClock>(1, "ici");
    std::shared_ptr<FakeClock> theirClock = std::make_shared<FakeClock>(2, "là-bas");
};

TEST_F(OwnStateTest, EachSaveKeepsTheFileWrittenOwnerOnlyOutsideTheRegistersFolder)
{
    SiteRegister reg = openOurs();
    EXPECT_FALSE(std::filesystem::exists(kept)) << "nothing kept before this machine writes";
    reg.add(site("mine"));
    reg.settleOwnState();
    EXPECT_EQ(platform::readWholeFile(kept), platform::readWholeFile(ours));
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(kept.parent_path().parent_path().parent_path(), at("data"));
    EXPECT_NE(OwnState::fileFor(at("data"), theirs), kept) << "each register its own state";
    EXPECT_EQ(OwnState::fileFor(at("data"), at("sync/../sync/site.mdb")), kept);

    // A refused save leaves the state kept as it was.
    const std::vector<unsigned char> before = platform::readWholeFile(kept);
    {
        UnwritableFolder unwritable(ours, at("aside"));
        EXPECT_THROW(reg.add(site("refused")), SaveFailed);
    }
    EXPECT_EQ(platform::readWholeFile(kept), before);
}

// Whatever write comes next after the replacement, and at the next start,
// what this machine wrote is merged back into the other machine's file, in
// one save; the user is told what came back.
TEST_F(OwnStateTest, WhatThisMachineWroteComesBackWhateverWriteComesNext)
{
    const struct {
        const char* next;
        bool openBeforeTheCopy; // the window open while the file is replaced, or opened after
        std::function<void(SiteRegister& reg, RecordSource& source)> write;
        bool addsOne;
    } cases[] = {
        {"an add", true, [](SiteRegister& reg, RecordSource&) { reg.add(site("next")); }, true},
        {"a change", false,
         [](SiteRegister& reg, RecordSource&) {
             const RecordBookmark r2 = reg.table().bookmarkAt(1);
             SiteRecord changed = reg.table().read(r2);
             changed.notes = "changed after";
             reg.change(r2, changed);
         },
         false},
        {"an import", true,
         [](SiteRegister& reg, RecordSource&) {
             StagedAddition staged = reg.stage({site("next")});
             staged.prepare();
             reg.commit(std::move(staged));
         },
         true},
        {"a merge", false,
         [this](SiteRegister& reg, RecordSource&) {
             reg.merge(LockedRegister::read(theirs).unlock(password("pw")).table());
         },
         false},
        {"the window following the file", true,
         [](SiteRegister&, RecordSource& source) {
             source.followDisk();
             source.takeBackOwnState();
         },
         false},
        {"the look at start", false, [](SiteRegister&, RecordSource& source) { source.takeBackOwnState(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        SetUp();
        std::optional<SiteRegister> reg;
        {
            SiteRegister mine = openOurs();
            mine.add(site("mine"));
            mine.change(mine.table().bookmarkAt(0), site("r0 changed here"));
            if (c.openBeforeTheCopy)
                reg.emplace(std::move(mine));
        }
        SiteRegister other = openTheirs();
        other.add(site("theirs"));
        other.remove(other.table().bookmarkAt(1));
        copyInPlace(theirs, ours);

        if (!reg)
            reg.emplace(openOurs());
        FakeFields fields;
        RecordSource source(*reg, fields);
        c.write(*reg, source);
        std::set<std::string> expected{"r0 changed here", "r2", "mine", "theirs"};
        if (c.addsOne)
            expected.insert("next");
        EXPECT_EQ(sitesIn(ours), expected) << "r1 stays deleted, as the other machine left it";
        EXPECT_EQ(reg->table().count(), expected.size());
        const MergeSummary said = reg->takeOwnStateReport();
        EXPECT_EQ(said.added, 1u);
        EXPECT_EQ(said.changed, 1u);
        EXPECT_FALSE(reg->takeOwnStateReport().anything) << "said once";
        reg->settleOwnState();
        EXPECT_EQ(platform::readWholeFile(kept), platform::readWholeFile(ours));
    }
}

TEST_F(OwnStateTest, AFileThatHoldsAllThisMachineWroteIsLeftAsItIs)
{
    {
        SiteRegister mine = openOurs();
        mine.add(site("mine"));
    }
    // The other machine took up this one's file, then wrote its own change.
    copyInPlace(ours, theirs);
    SiteRegister other = openTheirs();
    other.remove(other.table().bookmarkAt(3)); // "mine"
    other.add(site("theirs"));
    copyInPlace(theirs, ours);
    const std::vector<unsigned char> replaced = platform::readWholeFile(ours);

    SiteRegister reg = openOurs();
    FakeFields fields;
    RecordSource source(reg, fields);
    source.takeBackOwnState();
    EXPECT_EQ(platform::readWholeFile(ours), replaced) << "nothing written";
    EXPECT_FALSE(reg.takeOwnStateReport().anything);
    EXPECT_EQ(sitesIn(ours), (std::set<std::string>{"r0", "r1", "r2", "theirs"})) << "its deletion holds";
}

// A restore is meant to go back: what was written since is not merged back.
TEST_F(OwnStateTest, ARestoreStartsTheStateKeptAfresh)
{
    const std::filesystem::path backup = at("backup/site.mdb");
    std::filesystem::create_directories(backup.parent_path());
    std::filesystem::copy_file(ours, backup);
    SiteRegister reg = openOurs();
    reg.add(site("after the backup"));
    const std::filesystem::path restored = at("sync/restored.mdb");
    std::filesystem::copy_file(backup, restored);
    reg.adopt(restored, LockedRegister::read(restored).unlock(password("pw")));
    reg.settleOwnState();
    EXPECT_EQ(platform::readWholeFile(kept), platform::readWholeFile(ours));
    EXPECT_FALSE(reg.takeBackOwnState());
    reg.add(site("next"));
    EXPECT_EQ(sitesIn(ours), (std::set<std::string>{"r0", "r1", "r2", "next"}));
}

// A state kept that cannot be opened (damaged, or sealed under a master
// password changed since) brings nothing, and stops no write.
TEST_F(OwnStateTest, AStateKeptThatCannotBeOpenedStopsNothing)
{
    const struct {
        const char* state;
        std::function<void(const std::filesystem::path& kept)> spoil;
    } cases[] = {
        {"damaged",
         [](const std::filesystem::path& file) {
             std::vector<unsigned char> bytes = platform::readWholeFile(file);
             bytes[bytes.size() / 2] ^= 1;
             platform::writeFileAtomically(file, bytes);
         }},
        {"under another master password",
         [](const std::filesystem::path& file) {
             SiteRegister resealed = LockedRegister::read(file).unlock(password("pw"));
             resealed.changeKey(MasterKey::derive(password("pw"), LockedRegister::read(file).kdf()),
                                MasterKey::derive(password("autre"), fastKdf()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        SetUp();
        {
            SiteRegister mine = openOurs();
            mine.add(site("mine"));
        }
        c.spoil(kept);
        copyInPlace(theirs, ours);
        SiteRegister reg = openOurs();
        EXPECT_FALSE(reg.takeBackOwnState());
        reg.add(site("next"));
        EXPECT_EQ(sitesIn(ours), (std::set<std::string>{"r0", "r1", "r2", "next"}));
    }
}

} // namespace
