// SPDX-License-Identifier: GPL-3.0-or-later
// Two copies of one register changed apart, merged record by record and
// field by field: a case for each rule, and randomised sequences of adds,
// changes of one field or two, deletes and merges on two and three copies
// that check the result does not depend on the order.
#include <functional>
#include <map>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "site_register/register_error.h"
#include "support/fake_clock.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

using Records = std::map<std::string, SiteRecord>; // by identity

// Keys each record by the hex of its history id, so two replicas are compared record by record by
// identity rather than by position or name; a record without a history is filed under "?" instead.
Records recordsOf(const SiteTable& table)
{
    Records records;
    table.visitHistories(
        [&records](RecordBookmark, const SiteRecord& record, const std::optional<RecordHistory>& history) {
            records[history ? hexOf(history->id) : "?"] = record;
        });
    return records;
}

// The names are sorted so that comparisons do not depend on the order the table stores its records
// in.
std::vector<std::string> sitesOf(const SiteTable& table)
{
    std::vector<std::string> sites;
    table.visitRecords([&sites](const SiteRecord& record) { sites.push_back(record.site); });
    std::sort(sites.begin(), sites.end());
    return sites;
}

// Copies the serialized image byte for byte into a fresh DatabaseImage and reopens it with schema
// checks, giving a table that shares nothing with the source.
SiteTable copyOf(const SiteTable& table)
{
    const auto image = table.image();
    DatabaseImage copy(image.size());
    std::copy(image.begin(), image.end(), copy.data());
    return SiteTable::fromImage(std::move(copy), SiteTable::Checks::Schema);
}

// Two machines' copies of one register, each with its own clock.
class RegisterMergeTest : public ::testing::Test {
protected:
    // Builds one file with three records, then two registers on separate files that start
    // identical.
    void SetUp() override
    {
        {
            // The inner block closes this register before the file is copied, so fileB gets the
            // completed file. create refuses an existing file, so SetUp only runs again once both
            // files are gone.
            auto base = SiteRegister::create(fileA, password("pw"), fastKdf());
            base.useClock(clockA);
            base.addMany(std::vector<SiteRecord>{site("a"), site("b"), site("c")});
        }
        std::filesystem::copy_file(fileA, fileB);
        a.emplace(LockedRegister::read(fileA).unlock(password("pw")));
        b.emplace(LockedRegister::read(fileB).unlock(password("pw")));
        // Each copy stamps its changes with its own machine's clock from here on.
        a->useClock(clockA);
        b->useClock(clockB);
        // Both clocks move past the base records' stamps so later changes are newer than the base:
        // A by 60 000 ms, B by 120 000 ms.
        clockA->advance(60'000);
        clockB->advance(120'000);
    }
    // Returns the bookmark of the first record whose site matches, searching linearly; throws
    // out_of_range when none does. Tests look bookmarks up again after each change because a
    // change can rename the site.
    RecordBookmark at(SiteRegister& reg, const std::string& name)
    {
        for (std::size_t i = 0; i < reg.table().count(); ++i)
            if (reg.table().siteAt(i) == name)
                return reg.table().bookmarkAt(i);
        throw std::out_of_range(name);
    }
    // Merges each into the other; both must hold the same records.
    void mergeBothWays()
    {
        const SiteRegister bBefore = LockedRegister::read(fileB).unlock(password("pw"));
        // a merges b's table in memory and saves the result to fileA.
        a->merge(b->table());
        // b merges a copy read back from fileA, which now holds a's merged result, so b sees what
        // a saved.
        b->merge(LockedRegister::read(fileA).unlock(password("pw")).table());
        EXPECT_EQ(recordsOf(a->table()), recordsOf(b->table())) << "the same records either way";
    }

    TempFolder folder;
    // fileA sits in its own subfolder so a test can remove the whole folder, and UnwritableFolder
    // can block it.
    std::filesystem::path fileA = folder.path("a/site.mdb");
    std::filesystem::path fileB = folder.path("b.mdb");
    // The machine names given here are what an other version's note line names, e.g. "bureau" for
    // a.
    std::shared_ptr<FakeClock> clockA = std::make_shared<FakeClock>(0xA, "bureau");
    std::shared_ptr<FakeClock> clockB = std::make_shared<FakeClock>(0xB, "portable");
    // Optional so a test can reset both registers, releasing their files, and emplace new ones.
    std::optional<SiteRegister> a, b;
};

TEST_F(RegisterMergeTest, AddedOnEitherSideIsInTheResult)
{
    a->add(site("from a"));
    b->add(site("from b"));
    const MergeSummary summary = a->merge(b->table());
    // Only one record counts as added: "from a" was already in a.
    EXPECT_EQ(summary.added, 1u);
    EXPECT_EQ(summary.conflicts, 0u);
    EXPECT_EQ(sitesOf(a->table()), (std::vector<std::string>{"a", "b", "c", "from a", "from b"}));
    // Reads the file back, showing the merge saved its result.
    EXPECT_EQ(siteNamesIn(fileA, "pw").size(), 5u) << "saved";
    mergeBothWays();
}

TEST_F(RegisterMergeTest, AChangeOnOneSideOnlyIsTaken)
{
    b->change(at(*b, "b"), site("b changed"));
    const MergeSummary summary = a->merge(b->table());
    EXPECT_EQ(summary.changed, 1u);
    EXPECT_EQ(sitesOf(a->table()), (std::vector<std::string>{"a", "b changed", "c"}));
    mergeBothWays();
}

TEST_F(RegisterMergeTest, DeletedOnOneSideAndUntouchedOnTheOtherIsDeleted)
{
    b->remove(at(*b, "c"));
    EXPECT_EQ(a->merge(b->table()).deleted, 1u);
    EXPECT_EQ(sitesOf(a->table()), (std::vector<std::string>{"a", "b"}));
    mergeBothWays();
}

// A change beats a delete: the changed record comes back on the side that deleted it.
TEST_F(RegisterMergeTest, DeletedOnOneSideAndChangedOnTheOtherKeepsTheChange)
{
    a->remove(at(*a, "c"));
    b->change(at(*b, "c"), site("c kept"));
    a->merge(b->table());
    EXPECT_EQ(sitesOf(a->table()), (std::vector<std::string>{"a", "b", "c kept"}));
    mergeBothWays();
}

TEST_F(RegisterMergeTest, ChangedApartKeepsBothTheNewerAsTheRecord)
{
    a->change(at(*a, "b"), site("b on the desk"));
    // An hour ahead makes the laptop's change the newer one, so it stays the record and the desk's
    // becomes the other version.
    clockB->advance(3'600'000); // later
    b->change(at(*b, "b"), site("b on the laptop"));
    const MergeSummary summary = a->merge(b->table());
    EXPECT_EQ(summary.changed, 1u);
    EXPECT_EQ(summary.conflicts, 1u);
    const std::vector<std::string> expected = {"a", "b on the desk", "b on the laptop", "c"};
    EXPECT_EQ(sitesOf(a->table()), expected);
    const SiteRecord other = a->table().read(at(*a, "b on the desk"));
    // The other version's notes gain a first line naming the machine that wrote it, with the typed
    // notes kept below.
    EXPECT_TRUE(other.notes.starts_with("Autre version de cet enregistrement, écrite sur « bureau » le 2023-11-14 à "))
        << other.notes;
    EXPECT_TRUE(other.notes.ends_with("\nnotes of b on the desk")) << "what was typed is kept under the line";
    EXPECT_EQ(a->table().read(at(*a, "b on the laptop")).notes, "notes of b on the laptop");
    mergeBothWays();
}

// Field by field: what two machines changed apart in different fields of
// one record makes one record; only one field changed apart to two values
// is a conflict, its other value kept as an other version.
TEST_F(RegisterMergeTest, EachFieldIsMergedOnItsOwn)
{
    // Builds an expected record: the base record for a name with some fields edited.
    const auto with = [](const char* name, auto&& change) {
        SiteRecord record = site(name);
        change(record);
        return record;
    };
    // Edits the stored record in place, so only the fields the lambda sets differ from what the
    // register holds.
    const auto changeOn = [this](SiteRegister& reg, const std::string& name, auto&& change) {
        const RecordBookmark bookmark = at(reg, name);
        SiteRecord record = reg.table().read(bookmark);
        change(record);
        reg.change(bookmark, record);
    };
    const struct {
        const char* what;
        std::function<void()> apart;
        std::vector<SiteRecord> expected; // besides "a" and "c"
        std::size_t conflicts;
    } cases[] = {
        {"different fields",
         [&] {
             changeOn(*a, "b", [](SiteRecord& r) { r.Passe = "desk's"; });
             changeOn(*b, "b", [](SiteRecord& r) { r.notes = "laptop's"; });
         },
         {with("b",
               [](SiteRecord& r) {
                   r.Passe = "desk's";
                   r.notes = "laptop's";
               })},
         0},
        {"one field changed twice on one side",
         [&] {
             changeOn(*a, "b", [](SiteRecord& r) { r.Passe = "first"; });
             changeOn(*a, "b", [](SiteRecord& r) { r.Passe = "second"; });
             changeOn(*b, "b", [](SiteRecord& r) { r.Nom = "laptop's"; });
         },
         {with("b",
               [](SiteRecord& r) {
                   r.Passe = "second";
                   r.Nom = "laptop's";
               })},
         0},
        {"the same field to the same value",
         [&] {
             changeOn(*a, "b", [](SiteRecord& r) { r.Passe = "alike"; });
             changeOn(*b, "b", [](SiteRecord& r) { r.Passe = "alike"; });
         },
         {with("b", [](SiteRecord& r) { r.Passe = "alike"; })},
         0},
        {"the same field to two values, another field beside",
         [&] {
             changeOn(*a, "b", [](SiteRecord& r) {
                 r.Passe = "desk's";
                 r.Nom = "desk's name";
             });
             // Passe is changed apart to two values; Nom only on the desk. So the record takes the
             // laptop's Passe and the desk's Nom, and the other version keeps the desk's whole
             // side.
             clockB->advance(3'600'000); // later: the laptop's value is the record's
             changeOn(*b, "b", [](SiteRecord& r) { r.Passe = "laptop's"; });
         },
         {with("b",
               [](SiteRecord& r) {
                   r.Passe = "laptop's";
                   r.Nom = "desk's name";
               }),
          with("b",
               [](SiteRecord& r) {
                   r.Passe = "desk's";
                   r.Nom = "desk's name";
               })},
         1},
        {"one field changed, the record deleted on the other side",
         [&] {
             changeOn(*a, "b", [](SiteRecord& r) { r.Passe = "desk's"; });
             b->remove(at(*b, "b"));
         },
         {with("b", [](SiteRecord& r) { r.Passe = "desk's"; })},
         0},
    };
    // Each case starts from the same three records. The registers are reset first so their files
    // are closed before being deleted, and SetUp runs again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        a.reset();
        b.reset();
        std::filesystem::remove_all(fileA.parent_path());
        std::filesystem::remove(fileB);
        SetUp();
        c.apart();
        const MergeSummary summary = a->merge(b->table());
        EXPECT_EQ(summary.conflicts, c.conflicts);
        std::vector<SiteRecord> got;
        a->table().visitRecords([&got](const SiteRecord& record) {
            // Every case keeps the name "b", so both the record and any other version are picked
            // up here.
            if (record.site == "b") {
                SiteRecord typed = record;
                // The other version's line names the machine and the time.
                if (const std::size_t end = typed.notes.find('\n');
                    typed.notes.starts_with("Autre version") && end != std::string::npos)
                    typed.notes.erase(0, end + 1);
                got.push_back(typed);
            }
        });
        // Compared in the order the table visits records.
        EXPECT_EQ(got, c.expected);
        mergeBothWays();
    }
}

TEST_F(RegisterMergeTest, WhatIsDoneToAnOtherVersionTravelsLikeAnyChange)
{
    a->change(at(*a, "b"), site("b on the desk"));
    a->change(at(*a, "c"), site("c on the desk"));
    clockB->advance(3'600'000);
    b->change(at(*b, "b"), site("b on the laptop"));
    b->change(at(*b, "c"), site("c on the laptop"));
    // After this first merge both replicas hold "b on the desk" and "c on the desk" as other
    // versions.
    mergeBothWays();
    // One replica deletes an other version, the other changes one by hand.
    a->remove(at(*a, "b on the desk"));
    SiteRecord kept = b->table().read(at(*b, "c on the desk"));
    kept.Passe = "chosen";
    b->change(at(*b, "c on the desk"), kept);
    // The delete on a and the hand edit on b each travel to the other side like any change: the
    // deleted other version stays gone, and the edited one keeps "chosen".
    mergeBothWays();
    EXPECT_EQ(sitesOf(a->table()),
              (std::vector<std::string>{"a", "b on the laptop", "c on the desk", "c on the laptop"}));
    EXPECT_EQ(a->table().read(at(*a, "c on the desk")).Passe, "chosen");
}

TEST_F(RegisterMergeTest, AChangeMadeAfterSeeingAnotherWinsWhateverTheClocksSay)
{
    // Puts b's clock behind a's: after SetUp's 120 000 ms, six hours back makes it older than
    // every stamp a writes.
    clockB->advance(std::int64_t{-6} * 3'600'000); // six hours behind
    a->change(at(*a, "a"), site("a on the desk"));
    // b merges a's change before making its own, so b's change follows a's. It wins with no
    // conflict even though its timestamp is older.
    b->merge(LockedRegister::read(fileA).unlock(password("pw")).table());
    b->change(at(*b, "a on the desk"), site("a on the laptop, later"));
    const MergeSummary summary = a->merge(b->table());
    EXPECT_EQ(summary.changed, 1u);
    EXPECT_EQ(summary.conflicts, 0u);
    EXPECT_EQ(sitesOf(a->table()), (std::vector<std::string>{"a on the laptop, later", "b", "c"}));
}

TEST_F(RegisterMergeTest, TheSameChangeMadeApartIsOneRecord)
{
    a->change(at(*a, "a"), site("a alike"));
    b->change(at(*b, "a"), site("a alike"));
    const MergeSummary summary = a->merge(b->table());
    EXPECT_EQ(summary.conflicts, 0u);
    EXPECT_EQ(sitesOf(a->table()), (std::vector<std::string>{"a alike", "b", "c"}));
}

TEST_F(RegisterMergeTest, MergingAgainChangesNothingAndWritesNothing)
{
    b->add(site("new"));
    a->merge(b->table());
    // A save writes a fresh nonce (see the sealed-file tests), so identical bytes show that no
    // save happened.
    const auto saved = platform::readWholeFile(fileA);
    const MergeSummary again = a->merge(b->table());
    EXPECT_FALSE(again.anything);
    EXPECT_EQ(platform::readWholeFile(fileA), saved) << "not even saved";
}

TEST_F(RegisterMergeTest, AMergeThatCannotBeSavedChangesNothing)
{
    b->add(site("new"));
    const Records before = recordsOf(a->table());
    {
        // While blocked lives, saves to fileA fail. The merge throws SaveFailed and leaves the
        // table and the file at their three records.
        UnwritableFolder blocked(fileA, folder.path("moved"));
        EXPECT_THROW(a->merge(b->table()), SaveFailed);
    }
    EXPECT_EQ(recordsOf(a->table()), before);
    EXPECT_EQ(siteNamesIn(fileA, "pw").size(), 3u);
}

// Copies of one register, each on a machine of its own (one clock hours
// behind), changed at random and merged at random; then the properties.
class RandomReplicas {
public:
    RandomReplicas(unsigned seed, std::size_t copies)
        : random_(seed)
    {
        // Every copy starts from one empty table image, so all copies begin identical.
        SiteTable base = SiteTable::createEmpty();
        for (std::size_t i = 0; i < copies; ++i) {
            tables_.push_back(copyOf(base));
            // Each machine has its own clock. Copy 1 starts 5 × 3 600 000 ms, five hours, behind
            // the others, so timestamps cannot settle order alone.
            clocks_.push_back(std::make_shared<FakeClock>(100 + i, "machine " + std::to_string(i),
                                                          1'700'000'000'000 - (i == 1 ? 5 * 3'600'000 : 0)));
        }
    }

    // Each step picks a replica and moves its clock forward 0 to 4999 ms. It then acts: 0–2
    // inserts a new record, 3–5 updates one or two fields, 6–7 removes a record, 8–9 merges from
    // another replica (skipped if it picks itself).
    void play(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            const std::size_t who = pick(tables_.size());
            SiteTable& table = tables_[who];
            FakeClock& clock = *clocks_[who];
            clock.advance(static_cast<std::int64_t>(pick(5000)));
            // The stamp comes from both the machine's clock and the table's own clock.
            const SiteTable::Writer writer{nextStamp(clock, table.clock()), clock.machineName()};
            const std::size_t action = pick(10);
            // An empty table always inserts. Because of this, pick(table.count()) below never gets
            // 0.
            if (action < 3 || table.count() == 0) {
                table.insert(site(numbered("s", next_++)), writer);
            } else if (action < 6) {
                const RecordBookmark bookmark = table.bookmarkAt(pick(table.count()));
                SiteRecord record = table.read(bookmark);
                // One field or two, of the five; now and then the same
                // values as another machine may type.
                for (std::size_t fields = 1 + pick(2); fields > 0; --fields)
                    fieldOf(record, pick(FieldCount))
                        = pick(4) == 0 ? numbered("same", static_cast<long long>(pick(2))) : numbered("v", next_++);
                table.update(bookmark, record, writer);
            } else if (action < 8) {
                table.remove(table.bookmarkAt(pick(table.count())), writer);
            } else {
                const std::size_t from = pick(tables_.size());
                if (from != who)
                    mergeInto(table, tables_[from], writer);
            }
        }
    }

    const SiteTable& table(std::size_t i) const { return tables_[i]; }
    SiteTable::Writer writerOf(std::size_t i) const
    {
        // Gives the writer a stamp the way play does, for merges done after the random run.
        return {nextStamp(*clocks_[i], tables_[i].clock()), clocks_[i]->machineName()};
    }

private:
    // Uniform over 0 to below−1; below must be at least 1.
    std::size_t pick(std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_); }

    std::mt19937 random_;
    std::vector<SiteTable> tables_;
    std::vector<std::shared_ptr<FakeClock>> clocks_;
    // Grows with every insert and fresh value, keeping names and values unique across replicas.
    long long next_ = 0;
};

// `into` ⊔ `from`, on a copy.
SiteTable merged(const SiteTable& into, const SiteTable& from, const SiteTable::Writer& writer)
{
    // Works on a copy, so the inputs stay untouched and can be merged again in other orders.
    SiteTable result = copyOf(into);
    mergeInto(result, from, writer);
    return result;
}

// What differs between two results, for the failure message.
std::string differences(const Records& left, const Records& right)
{
    std::string out;
    const auto show = [](const SiteRecord& r) { return r.site + " / " + r.Passe + " / " + r.notes; };
    // Ids are cut to eight characters to keep the message short.
    for (const auto& [id, record] : left) {
        const auto other = right.find(id);
        if (other == right.end())
            out += "\n  only left:  " + id.substr(0, 8) + " " + show(record);
        else if (other->second != record)
            out += "\n  differs:    " + id.substr(0, 8) + " " + show(record) + "  <>  " + show(other->second);
    }
    for (const auto& [id, record] : right)
        if (!left.contains(id))
            out += "\n  only right: " + id.substr(0, 8) + " " + show(record);
    return out;
}

class MergeProperties : public ::testing::TestWithParam<unsigned> {};

TEST_P(MergeProperties, TwoReplicasMergeTheSameEitherWayAndOnceForAll)
{
    RandomReplicas copies(GetParam(), 2);
    copies.play(150);
    const SiteTable& a = copies.table(0);
    const SiteTable& b = copies.table(1);
    // Checks that merging A into B and B into A gives the same records.
    const SiteTable ab = merged(a, b, copies.writerOf(0));
    const SiteTable ba = merged(b, a, copies.writerOf(1));
    ASSERT_TRUE(recordsOf(ab) == recordsOf(ba))
        << "A into B and B into A:" << differences(recordsOf(ab), recordsOf(ba));
    SiteTable again = copyOf(ab);
    // Checks idempotence: merging b again, or b's own merge result, into the merged table reports
    // no change.
    EXPECT_FALSE(mergeInto(again, b, copies.writerOf(0)).anything) << "merging again changes nothing";
    EXPECT_FALSE(mergeInto(again, ba, copies.writerOf(0)).anything) << "nor merging the other's result";
    EXPECT_TRUE(recordsOf(again) == recordsOf(ab)) << differences(recordsOf(again), recordsOf(ab));
}

TEST_P(MergeProperties, ThreeReplicasMergeTheSameInAnyOrder)
{
    RandomReplicas copies(GetParam(), 3);
    copies.play(200);
    const SiteTable& a = copies.table(0);
    const SiteTable& b = copies.table(1);
    const SiteTable& c = copies.table(2);
    // Four orders and groupings of the three merges must all give abc's records.
    const Records abc = recordsOf(merged(merged(a, b, copies.writerOf(0)), c, copies.writerOf(0)));
    for (const Records& other : {recordsOf(merged(merged(c, b, copies.writerOf(2)), a, copies.writerOf(2))),
                                 recordsOf(merged(a, merged(b, c, copies.writerOf(1)), copies.writerOf(0))),
                                 recordsOf(merged(merged(b, a, copies.writerOf(1)), c, copies.writerOf(1)))})
        EXPECT_TRUE(other == abc) << differences(other, abc);
}

// Each seed plays a different random run; the lambda names each instance after its seed.
INSTANTIATE_TEST_SUITE_P(Seeds, MergeProperties,
                         ::testing::Values(1u, 2u, 3u, 7u, 42u, 99u, 1234u, 2026u, 31337u, 65535u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
