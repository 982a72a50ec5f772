// SPDX-License-Identifier: GPL-3.0-or-later
#include <functional>
#include <set>
#include <typeinfo>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "site_register/password_generator.h"
#include "site_register/record_source.h"
#include "site_register/register_error.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Counts each kind of notification separately so a test can tell a move from a change of the
// records.
class Recorder : public RecordSourceObserver {
public:
    void currentRecordChanged() override { ++current; }
    void recordsChanged() override { ++records; }
    int current = 0;
    int records = 0;
};

// A register with records "r0".."r(n-1)", a record source over it, and a way
// to read back what the file on disk holds.
class RecordSourceTest : public ::testing::Test {
public:
    // The register is built before the source because the source is built over *reg; the recorder
    // is attached last, so opening itself is not counted.
    void open(int records)
    {
        file = folder.path("karvel1/site.mdb");
        reg.emplace(numberedRegister(file, records));
        source.emplace(*reg, fields);
        source->addObserver(&recorder);
    }

    std::vector<std::string> namesOnDisk() const { return siteNamesIn(file, "pw"); }

    // Stands for the user typing into the site field; nothing reaches the file until the source
    // writes back.
    void type(const std::string& name) { fields.typedValues.site = name; }

    TempFolder folder;
    std::filesystem::path file;
    FakeFields fields;
    Recorder recorder;
    // Declared before source, so the source is destroyed first and never outlives the register it
    // was built over.
    std::optional<SiteRegister> reg;
    std::optional<RecordSource> source;
};

struct Case {
    const char* name;
    int records;
    std::function<void(RecordSource&, RecordSourceTest&)> act;
    std::vector<std::string> onDisk; // site names in the file afterwards
    std::string shown; // site name in the fields afterwards
};

// gtest prints a parameter through PrintTo when it fails, so a case shows by its name instead of
// as raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class RecordSourceCases : public RecordSourceTest, public ::testing::WithParamInterface<Case> {};

// Turns literals into the std::string vector that namesOnDisk returns, so EXPECT_EQ compares like
// types.
std::vector<std::string> names(std::initializer_list<const char*> list)
{
    return {list.begin(), list.end()};
}

using RS = RecordSource;
using T = RecordSourceTest;

const Case cases[] = {
    {"StartsOnTheFirstRecord", 3, [](RS&, T&) {}, names({"r0", "r1", "r2"}), "r0"},
    {"EmptyTableShowsBlankFields", 0, [](RS&, T&) {}, {}, ""},
    {"MovesWalkTheRecordsAndStopAtTheEnds", 3,
     [](RS& s, T&) {
         // From r2, MoveNext stays on r2 and MovePrevious then shows r1.
         s.MoveLast();
         s.MoveNext(); // stays on the last
         s.MovePrevious();
     },
     names({"r0", "r1", "r2"}), "r1"},
    {"PreviousOnTheFirstStays", 2, [](RS& s, T&) { s.MovePrevious(); }, names({"r0", "r1"}), "r0"},
    {"ChangedFieldIsWrittenWhenMovingAway", 3,
     [](RS& s, T& t) {
         // The typed name sits in the fields only; moving away is what writes it over r0.
         t.type("changed");
         s.MoveNext();
     },
     names({"changed", "r1", "r2"}), "r1"},
    {"UnchangedFieldsWriteNothing", 2, [](RS& s, T&) { s.MoveNext(); }, names({"r0", "r1"}), "r1"},
    {"NewRecordWithATypedFieldIsAddedLast", 2,
     [](RS& s, T& t) {
         s.AddNew();
         t.type("new");
         s.MoveLast();
     },
     names({"r0", "r1", "new"}), "new"},
    {"NewRecordWithNothingTypedIsDropped", 2,
     [](RS& s, T&) {
         s.AddNew();
         s.MoveLast();
     },
     names({"r0", "r1"}), "r1"},
    {"SecondAddNewAddsTheFirstWhenTyped", 1,
     [](RS& s, T& t) {
         // The second AddNew writes first before starting a new record, and MoveLast then writes
         // second after it.
         s.AddNew();
         t.type("first");
         s.AddNew();
         t.type("second");
         s.MoveLast();
     },
     names({"r0", "first", "second"}), "second"},
    {"NewRecordOnAnEmptyTable", 0,
     [](RS& s, T& t) {
         s.AddNew();
         t.type("only");
         s.MoveLast();
     },
     names({"only"}), "only"},
    {"NewRecordWrittenByANavigationMove", 2,
     [](RS& s, T& t) {
         // A move to the first record still writes the pending new record, which goes last, behind
         // r1.
         s.AddNew();
         t.type("new");
         s.MoveFirst();
     },
     names({"r0", "r1", "new"}), "r0"},
    {"SaveShowsTheRecordLastAdded", 3,
     [](RS& s, T& t) {
         s.AddNew();
         t.type("new");
         s.MoveLast();
         s.MoveFirst();
         // LastModified names the record written last, here new, even after moving away from it.
         s.setBookmark(s.LastModified());
     },
     names({"r0", "r1", "r2", "new"}), "new"},
    {"SaveAddsThePendingNewRecordAndShowsIt", 3,
     [](RS& s, T& t) {
         s.AddNew();
         t.type("new");
         s.save(t.fields.typedValues);
     },
     names({"r0", "r1", "r2", "new"}), "new"},
    {"SaveWritesAnEditAndStaysOnItsRecord", 3,
     [](RS& s, T& t) {
         s.MoveNext();
         t.type("edited");
         s.save(t.fields.typedValues);
     },
     names({"r0", "edited", "r2"}), "edited"},
    {"SaveWritesTheRecordItIsGiven", 1,
     [](RS& s, T& t) {
         s.AddNew();
         t.type("left in the fields");
         // The record passed to save is written, and the typed values are ignored.
         s.save(site("given"));
     },
     names({"r0", "given"}), "given"},
    {"SaveWithNothingTypedShowsTheRecordLastWritten", 3,
     [](RS& s, T& t) {
         s.MoveNext();
         t.type("edited");
         // MoveLast writes edited over r1; the save then finds r2 untouched, writes nothing and
         // shows edited again.
         s.MoveLast();
         s.save(t.fields.typedValues);
     },
     names({"r0", "edited", "r2"}), "edited"},
    {"SaveWithNothingEverWrittenShowsTheLast", 3, [](RS& s, T& t) { s.save(t.fields.typedValues); },
     names({"r0", "r1", "r2"}), "r2"},
    {"LastModifiedFollowsAnEdit", 3,
     [](RS& s, T& t) {
         s.MoveNext();
         t.type("edited");
         s.MoveLast();
         s.setBookmark(s.LastModified());
     },
     names({"r0", "edited", "r2"}), "edited"},
    {"BookmarkReturnsToARecord", 3,
     [](RS& s, T&) {
         s.MoveNext();
         const auto mark = s.Bookmark();
         s.MoveLast();
         s.setBookmark(mark);
     },
     names({"r0", "r1", "r2"}), "r1"},
    {"DeleteThenNextShowsTheFollowingRecord", 3,
     [](RS& s, T&) {
         s.MoveNext();
         // After r1 is deleted, MoveNext goes on to r2, the record that followed it.
         s.Delete();
         s.MoveNext();
     },
     names({"r0", "r2"}), "r2"},
    {"DeleteTheLastThenNextShowsTheNewLast", 3,
     [](RS& s, T&) {
         s.MoveLast();
         s.Delete();
         s.MoveNext();
         // Refresh ends on the first record, so r0 is shown after the last record is deleted.
         s.Refresh();
     },
     names({"r0", "r1"}), "r0"},
    {"DeleteOfTheOnlyRecordLeavesBlankFields", 1, [](RS& s, T&) { s.Delete(); }, {}, ""},
    {"DeleteDiscardsEditsOfTheDeletedRecord", 2,
     [](RS& s, T& t) {
         t.type("typed");
         // The typed edit on r0 goes with it and is never written.
         s.Delete();
         s.MoveNext();
     },
     names({"r1"}), "r1"},
    {"DeleteWhileANewRecordIsPendingDropsItOnly", 2,
     [](RS& s, T& t) {
         s.MoveNext();
         s.AddNew();
         t.type("pending");
         // Only the pending record is dropped; r1 stays in the file and is shown again.
         s.Delete();
     },
     names({"r0", "r1"}), "r1"},
    {"RefreshDropsUnsavedChangesAndShowsTheFirst", 3,
     [](RS& s, T& t) {
         s.MoveLast();
         t.type("unsaved");
         // unsaved is thrown away and r2 stays as it was on disk.
         s.Refresh();
     },
     names({"r0", "r1", "r2"}), "r0"},
    {"RefreshDropsAPendingNewRecord", 2,
     [](RS& s, T& t) {
         s.AddNew();
         t.type("unsaved");
         s.Refresh();
         s.MoveLast();
     },
     names({"r0", "r1"}), "r1"},
};

TEST_P(RecordSourceCases, LeavesTheFileAndTheFieldsAsExpected)
{
    const Case& c = GetParam();
    open(c.records);
    c.act(*source, *this);
    EXPECT_EQ(namesOnDisk(), c.onDisk);
    EXPECT_EQ(fields.shown.site, c.shown);
    // When a record is shown, every shown field must equal the file's record at the source's
    // bookmark, so the fields and the current position agree.
    if (!c.shown.empty()) {
        EXPECT_EQ(fields.shown, reg->table().read(source->Bookmark()));
    }
}

// The case name becomes the test name, so each one must be unique and made only of letters, digits
// and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(WriteBackAndOperations, RecordSourceCases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Operations that cannot be done fail with the register's own error, and
// leave the current record and the typed values where they were.
struct Failure {
    const char* name;
    int records;
    std::function<void(RecordSource&)> prepare;
    std::function<void(RecordSource&)> act;
    // Held by reference to the static type_info that typeid returns, and compared with the class
    // actually thrown.
    const std::type_info& expected;
};

const Failure failures[] = {
    {"MoveLastOnAnEmptyTable", 0, [](RS&) {}, [](RS& s) { s.MoveLast(); }, typeid(NoCurrentRecord)},
    {"MoveNextOnAnEmptyTable", 0, [](RS&) {}, [](RS& s) { s.MoveNext(); }, typeid(NoCurrentRecord)},
    {"SaveOnAnEmptyTable", 0, [](RS&) {}, [](RS& s) { s.save(site("typed")); }, typeid(NoCurrentRecord)},
    {"DeleteOnAnEmptyTable", 0, [](RS&) {}, [](RS& s) { s.Delete(); }, typeid(NoCurrentRecord)},
    {"DeleteTwice", 2, [](RS& s) { s.Delete(); }, [](RS& s) { s.Delete(); }, typeid(NoCurrentRecord)},
    {"BookmarkOnAnEmptyTable", 0, [](RS&) {}, [](RS& s) { (void)s.Bookmark(); }, typeid(NoCurrentRecord)},
    {"BookmarkOfAPendingNewRecord", 1, [](RS& s) { s.AddNew(); }, [](RS& s) { (void)s.Bookmark(); },
     typeid(NoCurrentRecord)},
    {"LastModifiedWhenNothingChanged", 2, [](RS& s) { s.MoveNext(); }, [](RS& s) { (void)s.LastModified(); },
     typeid(NothingModified)},
    {"BookmarkOfADeletedRecord", 3, [](RS&) {},
     [](RS& s) {
         s.MoveNext();
         const auto mark = s.Bookmark();
         s.Delete();
         s.MoveNext();
         // r1's bookmark was taken before its deletion, so returning to it fails.
         s.setBookmark(mark);
     },
     typeid(BookmarkNotFound)},
};

void PrintTo(const Failure& f, std::ostream* out)
{
    *out << f.name;
}

class RecordSourceFailures : public RecordSourceTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(RecordSourceFailures, RaiseTheRegistersOwnError)
{
    const Failure& f = GetParam();
    open(f.records);
    try {
        // prepare runs inside the try as well, so an error it raises too early is still caught and
        // checked against the expected type.
        f.prepare(*source);
        f.act(*source);
        ADD_FAILURE() << "no error raised";
    } catch (const RegisterError& error) {
        // The check compares the exact class thrown, so a subclass of the expected error does not
        // pass; an error not derived from RegisterError escapes the catch and gtest reports it.
        EXPECT_EQ(typeid(error), f.expected) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, RecordSourceFailures, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordSourceTest, LastModifiedIsForgottenByRefresh)
{
    open(2);
    type("changed");
    source->MoveNext();
    // Moving away wrote changed over r0, so r0 is the record last modified.
    EXPECT_EQ(source->LastModified(), reg->table().bookmarkAt(0));
    source->Refresh();
    EXPECT_THROW(source->LastModified(), NothingModified);
}

TEST_F(RecordSourceTest, RefreshReadsChangesMadeToTheFileFromOutside)
{
    open(2);
    {
        // Another instance of the register, as a restore would put in place.
        auto other = LockedRegister::read(file).unlock(password("pw"));
        // A second register over the same file writes behind the source's back, and it is closed
        // at the closing brace before Refresh.
        other.remove(other.table().bookmarkAt(0));
        other.add(site("outside"));
    }
    // The source still shows what it read before; only Refresh rereads the file.
    EXPECT_EQ(fields.shown.site, "r0");
    source->Refresh();
    EXPECT_EQ(fields.shown.site, "r1");
    // r0 removed and outside added leave two records, r1 then outside.
    EXPECT_EQ(source->recordCount(), 2u);
    source->MoveLast();
    EXPECT_EQ(fields.shown.site, "outside");
}

TEST_F(RecordSourceTest, RefreshOfADamagedFileFailsAndKeepsTheRegisterShown)
{
    open(2);
    source->MoveNext();
    type("typed");
    auto bytes = platform::readWholeFile(file);
    // Flipping one bit of the last byte damages the sealed file, so it no longer reads back.
    bytes.back() ^= 1;
    platform::writeFileAtomically(file, bytes);
    EXPECT_THROW(source->Refresh(), RegisterFileError);
    // The failed Refresh keeps the records already read and the typed value, so nothing typed is
    // lost.
    EXPECT_EQ(source->recordCount(), 2u);
    EXPECT_EQ(fields.typedValues.site, "typed");
}

TEST_F(RecordSourceTest, AFailedSaveKeepsTheTypedRecordPendingAndTheFileWhole)
{
    open(1);
    source->AddNew();
    type("typed");
    const auto before = platform::readWholeFile(file);
    UnwritableFolder unwritable(file, folder.path("moved"));
    // The write of the pending record fails, and the record stays pending rather than half added.
    EXPECT_THROW(source->MoveLast(), SaveFailed);
    EXPECT_TRUE(source->hasPendingNew());
    EXPECT_EQ(source->recordCount(), 1u);
    EXPECT_EQ(fields.typedValues.site, "typed");
    // The file moved aside is unchanged byte for byte, so the failed save left it whole.
    EXPECT_EQ(platform::readWholeFile(unwritable.aside(file)), before);

    unwritable.restore();
    // Once the folder can be written again, the same move writes typed after r0.
    source->MoveLast();
    EXPECT_EQ(namesOnDisk(), names({"r0", "typed"}));
    EXPECT_EQ(fields.shown.site, "typed");
}

TEST_F(RecordSourceTest, ObserversHearOfMovesAndOfChangedRecords)
{
    open(2);
    source->MoveNext();
    // MoveNext is a move only: one current-record notice and no records notice.
    EXPECT_EQ(recorder.current, 1);
    EXPECT_EQ(recorder.records, 0);
    source->AddNew();
    type("new");
    source->MoveLast();
    // Writing the new record raises one records notice.
    EXPECT_EQ(recorder.records, 1);
    // The new record is third, at index 2.
    EXPECT_EQ(source->currentPosition(), std::optional<std::size_t>(2));
    source->removeObserver(&recorder);
    source->MoveFirst();
    // MoveNext, AddNew and MoveLast each raised one notice; MoveFirst raised none after
    // removeObserver.
    EXPECT_EQ(recorder.current, 3);
}

} // namespace

namespace {

TEST(PasswordGeneratorTest, TwentyCharactersOfTheAlphabetAllDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string generated = generatePassword();
        // Every password has the fixed length and only characters from PasswordAlphabet.
        ASSERT_EQ(generated.size(), GeneratedPasswordLength);
        for (char c : generated)
            ASSERT_NE(PasswordAlphabet.find(c), std::string_view::npos) << c;
        seen.insert(generated);
    }
    // 1000 draws with no repeat.
    EXPECT_EQ(seen.size(), 1000u);
    // Every sign of the alphabet comes up: the draw covers all of it.
    std::set<char> used;
    for (const auto& p : seen)
        used.insert(p.begin(), p.end());
    // Across the 1000 passwords every character of the alphabet appears at least once.
    EXPECT_EQ(used.size(), PasswordAlphabet.size());
}

TEST(RegisterLockTest, LockedHoldsNoKeyNorRecordsAndUnlocksWithTheFile)
{
    TempFolder folder;
    const auto file = folder.path("karvel1/site.mdb");
    SiteRegister reg = numberedRegister(file, 3);
    // Locking keeps the register object but drops its key and its records.
    reg.lock();
    EXPECT_TRUE(reg.locked());
    EXPECT_THROW(reg.key(), RegisterLocked);
    // The locked table reads as empty rather than failing.
    EXPECT_EQ(reg.table().count(), 0u);
    EXPECT_THROW(reg.add(site("x")), RegisterLocked);
    // Unlocking takes a freshly read and unlocked copy of the same file, after which the three
    // records are back.
    reg.unlock(LockedRegister::read(file).unlock(password("pw")));
    EXPECT_EQ(reg.table().count(), 3u);
    reg.add(site("after"));
    // An add after unlocking reaches the file and lands last.
    EXPECT_EQ(siteNamesIn(file, "pw").back(), "after");
}

} // namespace
