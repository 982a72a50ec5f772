// SPDX-License-Identifier: GPL-3.0-or-later
// Every record has an identity and a history, kept in the sealed image
// beside the table `site`; a deleted record leaves both behind.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "site_register/sealed_register.h"
#include "support/fake_clock.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

std::map<std::string, std::string> identitiesBySite(const SiteTable& table)
{
    std::map<std::string, std::string> ids;
    table.visitHistories([&ids](RecordBookmark, const SiteRecord& record, const std::optional<RecordHistory>& history) {
        ids[record.site] = history ? hexOf(history->id) : std::string();
    });
    return ids;
}

// Opens the register's database as SQLite alone sees it, for `use`; sealed
// again afterwards when `use` says it changed it.
void withDatabase(const std::filesystem::path& file, const std::string& masterPassword,
                  const std::function<bool(sqlite3* db)>& use)
{
    const auto bytes = platform::readWholeFile(file);
    const MasterKey key = MasterKey::derive(password(masterPassword), readSealedHeader(bytes, file).kdf);
    DatabaseImage image = unsealRegister(bytes, key, file);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const auto size = static_cast<sqlite3_int64>(image.size());
    ASSERT_EQ(sqlite3_deserialize(db, "main", image.release(), size, size,
                                  SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE),
              SQLITE_OK);
    if (use(db)) {
        sqlite3_int64 length = 0;
        unsigned char* plain = sqlite3_serialize(db, "main", &length, 0);
        ASSERT_TRUE(plain);
        platform::writeFileAtomically(file, sealRegister({plain, static_cast<std::size_t>(length)}, key));
        sqlite3_free(plain);
    }
    sqlite3_close(db);
}

// Runs `sql` on the register's database and seals it again, as another
// build of the program would have written it.
void rewritten(const std::filesystem::path& file, const std::string& masterPassword, const char* sql)
{
    withDatabase(file, masterPassword, [sql](sqlite3* db) {
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        return true;
    });
}

// As a build that kept no history wrote the file.
void writtenByAnEarlierBuild(const std::filesystem::path& file, const std::string& masterPassword)
{
    rewritten(file, masterPassword,
              "DROP TABLE IF EXISTS record_version; DROP TABLE IF EXISTS removed_record;"
              "DROP TABLE IF EXISTS machine; DROP TABLE IF EXISTS register_clock; VACUUM");
}

// The names of the indexes of the register's database.
std::set<std::string> indexesIn(const std::filesystem::path& file, const std::string& masterPassword)
{
    std::set<std::string> names;
    withDatabase(file, masterPassword, [&names](sqlite3* db) {
        sqlite3_exec(
            db, "SELECT name FROM sqlite_schema WHERE type = 'index'",
            [](void* out, int, char** values, char**) {
                static_cast<std::set<std::string>*>(out)->insert(values[0]);
                return 0;
            },
            &names, nullptr);
        return false;
    });
    return names;
}

// How many records are marked as the other version of another.
std::size_t otherVersionsIn(const SiteTable& table)
{
    std::size_t count = 0;
    table.visitHistories([&count](RecordBookmark, const SiteRecord&, const std::optional<RecordHistory>& history) {
        count += history && history->otherVersionOf ? 1 : 0;
    });
    return count;
}

TEST(RecordHistoryTest, IdentitiesAreGivenOnceAndKeptAcrossSavesAndOpens)
{
    TempFolder folder;
    const auto file = folder.path("site.mdb");
    {
        auto reg = SiteRegister::create(file, password("pw"), fastKdf());
        reg.add(site("a"));
        reg.add(site("b"));
    }
    auto reg = LockedRegister::read(file).unlock(password("pw"));
    const auto before = identitiesBySite(reg.table());
    ASSERT_EQ(before.size(), 2u);
    EXPECT_NE(before.at("a"), before.at("b"));
    EXPECT_EQ(before.at("a").size(), 32u);
    reg.change(reg.table().bookmarkAt(0), site("a2"));
    const auto after = identitiesBySite(LockedRegister::read(file).unlock(password("pw")).table());
    EXPECT_EQ(after.at("a2"), before.at("a")) << "a change keeps the identity";
    EXPECT_EQ(after.at("b"), before.at("b"));
}

TEST(RecordHistoryTest, ADeletedRecordLeavesItsIdentityAndVersions)
{
    TempFolder folder;
    auto reg = SiteRegister::create(folder.path("site.mdb"), password("pw"), fastKdf());
    const auto clock = std::make_shared<FakeClock>(7, "portable");
    reg.useClock(clock);
    reg.add(site("a"));
    const RecordId id = *reg.table().identityOf(reg.table().bookmarkAt(0));
    clock->advance(1000);
    reg.remove(reg.table().bookmarkAt(0));
    std::vector<std::pair<std::string, Versions>> removed;
    reg.table().visitRemoved(
        [&removed](const RecordId& gone, const Versions& versions) { removed.emplace_back(hexOf(gone), versions); });
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].first, hexOf(id));
    EXPECT_EQ(removed[0].second.latest() >> 16, 1'700'000'001'000u) << "stamped by the removal";
    EXPECT_EQ(reg.table().machineName(7), "portable");
}

// A machine whose clock is hours behind still stamps its change after what
// the register has seen.
TEST(RecordHistoryTest, AClockHoursBehindStillStampsAfterWhatItHasSeen)
{
    TempFolder folder;
    const auto file = folder.path("site.mdb");
    auto ahead = SiteRegister::create(file, password("pw"), fastKdf());
    ahead.useClock(std::make_shared<FakeClock>(1, "ahead", 1'700'000'000'000 + std::int64_t{5} * 3'600'000));
    ahead.add(site("a"));
    std::uint64_t seen = 0;
    ahead.table().visitHistories(
        [&seen](RecordBookmark, const SiteRecord&, const std::optional<RecordHistory>& h) { seen = h->written.hlc; });

    auto behind = LockedRegister::read(file).unlock(password("pw"));
    behind.useClock(std::make_shared<FakeClock>(2, "behind", 1'700'000'000'000));
    behind.change(behind.table().bookmarkAt(0), site("b"));
    std::optional<RecordHistory> history;
    behind.table().visitHistories(
        [&history](RecordBookmark, const SiteRecord&, const std::optional<RecordHistory>& h) { history = h; });
    ASSERT_TRUE(history);
    EXPECT_GT(history->written.hlc, seen);
    EXPECT_EQ(history->written.machine, 2u);
    EXPECT_EQ(history->versions.against(Versions({seen, 1})), Versions::Order::After);
}

// A register written before identities existed opens as before, and its
// records get identities at its first save; its backups still restore.
TEST(RecordHistoryTest, ARegisterWithoutIdentitiesOpensAndGetsThemAtItsFirstSave)
{
    TempFolder folder;
    const auto file = folder.path("site.mdb");
    {
        auto reg = SiteRegister::create(file, password("pw"), fastKdf());
        reg.addMany(std::vector<SiteRecord>{site("a"), site("b")});
    }
    writtenByAnEarlierBuild(file, "pw");
    auto reg = LockedRegister::read(file).unlock(password("pw"));
    EXPECT_EQ(siteNamesIn(file, "pw"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(identitiesBySite(reg.table()).at("a"), "") << "none yet";
    reg.add(site("c"));
    const auto ids = identitiesBySite(LockedRegister::read(file).unlock(password("pw")).table());
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(ids.at(name).size(), 32u) << name;
}

// A record changed by hand takes its other versions out of the pair: they
// become records of their own, in memory and in the file.
TEST(RecordHistoryTest, ARecordChangedByHandMakesItsOtherVersionsRecordsOfTheirOwn)
{
    TempFolder folder;
    const auto desk = folder.path("site.mdb");
    const auto laptop = folder.path("laptop.mdb");
    SiteRegister::create(desk, password("pw"), fastKdf()).add(site("b"));
    std::filesystem::copy_file(desk, laptop);
    auto a = LockedRegister::read(desk).unlock(password("pw"));
    auto b = LockedRegister::read(laptop).unlock(password("pw"));
    a.useClock(std::make_shared<FakeClock>(0xA, "bureau", 1'700'000'060'000));
    b.useClock(std::make_shared<FakeClock>(0xB, "portable", 1'700'003'600'000));
    a.change(a.table().bookmarkAt(0), site("b on the desk"));
    b.change(b.table().bookmarkAt(0), site("b on the laptop"));
    a.merge(b.table());
    ASSERT_EQ(otherVersionsIn(a.table()), 1u);

    std::optional<RecordBookmark> record; // the one the other version belongs to
    a.table().visitHistories(
        [&record](RecordBookmark bookmark, const SiteRecord&, const std::optional<RecordHistory>& history) {
            if (!history->otherVersionOf)
                record = bookmark;
        });
    ASSERT_TRUE(record);
    a.change(*record, site("b chosen"));
    EXPECT_EQ(otherVersionsIn(a.table()), 0u);
    EXPECT_EQ(otherVersionsIn(LockedRegister::read(desk).unlock(password("pw")).table()), 0u);
}

// Freeing the other versions is looked up through an index of the file. A
// register written before it opens and gets it at its first save; one that
// has it opens with every page checked, and in a build that predates the
// index SQLite keeps it up to date as it writes.
TEST(RecordHistoryTest, TheIndexOfOtherVersionsComesAtTheFirstSaveAndOpensEverywhere)
{
    TempFolder folder;
    const auto file = folder.path("site.mdb");
    SiteRegister::create(file, password("pw"), fastKdf()).addMany(std::vector<SiteRecord>{site("a"), site("b")});
    const std::string index = "record_version_other_version_of";
    ASSERT_TRUE(indexesIn(file, "pw").contains(index));

    rewritten(file, "pw", ("DROP INDEX " + index).c_str()); // as written before the index
    auto before = LockedRegister::read(file, LockedRegister::Origin::Outside).unlock(password("pw"));
    EXPECT_EQ(before.table().count(), 2u);
    before.change(before.table().bookmarkAt(0), site("a2"));
    EXPECT_TRUE(indexesIn(file, "pw").contains(index));

    // A build that predates the index marks "a2" as the other version of
    // "b"; changing "b" finds it through the index all the same.
    rewritten(file, "pw",
              "UPDATE record_version SET other_version_of = (SELECT id FROM record_version WHERE site_rowid = 2) "
              "WHERE site_rowid = 1");
    auto with = LockedRegister::read(file, LockedRegister::Origin::Outside).unlock(password("pw"));
    EXPECT_EQ(siteNamesIn(file, "pw"), (std::vector<std::string>{"a2", "b"}));
    EXPECT_EQ(otherVersionsIn(with.table()), 1u);
    with.change(with.table().bookmarkAt(1), site("b2"));
    EXPECT_EQ(
        otherVersionsIn(LockedRegister::read(file, LockedRegister::Origin::Outside).unlock(password("pw")).table()),
        0u);
}

// What wrote each field is kept in a column earlier builds do not know. A
// register such a build wrote (its changes written whole, its table
// without the column) opens, merges with one this build wrote either way,
// and loses nothing: its whole writes read as writes of every field, so a
// field the other side changed apart is a conflict, kept as it always was,
// while the field that build changed alone is taken.
TEST(RecordHistoryTest, ARegisterAnEarlierBuildWroteMergesWithOneOfThisBuild)
{
    TempFolder folder;
    const auto desk = folder.path("desk.mdb");
    const auto laptop = folder.path("laptop.mdb");
    SiteRegister::create(desk, password("pw"), fastKdf()).addMany(std::vector<SiteRecord>{site("a"), site("b")});
    std::filesystem::copy_file(desk, laptop);
    {
        auto older = LockedRegister::read(laptop).unlock(password("pw"));
        SiteRecord b = older.table().read(older.table().bookmarkAt(1));
        b.Passe = "laptop's";
        older.change(older.table().bookmarkAt(1), b);
    }
    rewritten(laptop, "pw", "ALTER TABLE record_version DROP COLUMN field_writes");
    auto newer = LockedRegister::read(desk).unlock(password("pw"));
    SiteRecord b = newer.table().read(newer.table().bookmarkAt(1));
    b.Nom = "desk's";
    newer.change(newer.table().bookmarkAt(1), b);

    auto older = LockedRegister::read(laptop, LockedRegister::Origin::Outside).unlock(password("pw"));
    EXPECT_EQ(newer.merge(older.table()).conflicts, 1u) << "the desk's user name against the laptop's whole write";
    std::set<std::pair<std::string, std::string>> passwordAndName;
    newer.table().visitRecords([&](const SiteRecord& record) {
        if (record.site == "b")
            passwordAndName.emplace(record.Passe, record.Nom);
    });
    EXPECT_EQ(passwordAndName,
              (std::set<std::pair<std::string, std::string>>{{"laptop's", "user-b"}, {"laptop's", "desk's"}}));
    older.merge(LockedRegister::read(desk).unlock(password("pw")).table());
    std::vector<SiteRecord> either[2];
    newer.table().visitRecords([&](const SiteRecord& record) { either[0].push_back(record); });
    older.table().visitRecords([&](const SiteRecord& record) { either[1].push_back(record); });
    std::ranges::sort(either[0], {}, &SiteRecord::Nom);
    std::ranges::sort(either[1], {}, &SiteRecord::Nom);
    EXPECT_EQ(either[0], either[1]) << "the same either way";
}

} // namespace
