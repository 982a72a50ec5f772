// SPDX-License-Identifier: GPL-3.0-or-later
// Each record is, for the merge, each field's values written to it that no
// later change has overwritten (one, or several written apart) and the
// stamps of every change of it seen. Two such states join field by field as
// sets of writes (a write stays unless the other side has seen the change
// that made it and no longer holds it) and a union of stamps: commutative,
// associative and idempotent, so replicas merged in any order agree. The
// table holds the state as rows: each field's newest value in the record,
// each other value written apart as a record of its own marked as its other
// version, a deleted record as its seen stamps. Reading the rows back gives
// the state again, so a merge is: read both, join record by record, write
// the rows the join calls for.
#include "register_merge.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <sodium.h>

#include "platform/wiped_stack_thread.h"

namespace karvel {

namespace {

constexpr std::string_view OtherVersionLine = "Autre version de cet enregistrement, écrite sur « ";

struct RecordState {
    FieldWrites fields; // each field's writes, by stamp
    Versions seen;
};

struct Row {
    RecordBookmark bookmark = 0;
    SiteRecord record;
    RecordHistory history;
};

bool typedBefore(const SiteRecord& left, const SiteRecord& right)
{
    return std::tie(left.site, left.adresse, left.Nom, left.Passe, left.notes)
           < std::tie(right.site, right.adresse, right.Nom, right.Passe, right.notes);
}

std::string withoutOtherVersionLine(const std::string& notes)
{
    const std::size_t end = notes.find('\n');
    return end == std::string::npos ? std::string() : notes.substr(end + 1);
}

struct IdHash {
    std::size_t operator()(const RecordId& id) const noexcept
    {
        std::size_t hash = 0; // identities are random (or a hash): their first bytes will do
        std::memcpy(&hash, id.data(), sizeof hash);
        return hash;
    }
};
using IdSet = std::unordered_set<RecordId, IdHash>;

// The order of identities the merge walks them in: any order will do, so
// the cheapest, their bytes read as two numbers.
bool before(const RecordId& left, const RecordId& right)
{
    std::uint64_t l[2];
    std::uint64_t r[2];
    std::memcpy(l, left.data(), sizeof l);
    std::memcpy(r, right.data(), sizeof r);
    return l[0] != r[0] ? l[0] < r[0] : l[1] < r[1];
}

void addWrite(std::vector<FieldWrite>& writes, FieldWrite write)
{
    const auto at = std::lower_bound(writes.begin(), writes.end(), write.stamp,
                                     [](const FieldWrite& w, ChangeStamp stamp) { return w.stamp < stamp; });
    if (at != writes.end() && at->stamp == write.stamp) {
        // One change writes one value; should two replicas disagree, both
        // sides keep the same one.
        if (std::tie(write.changed, at->value) > std::tie(at->changed, write.value))
            *at = std::move(write);
        return;
    }
    writes.insert(at, std::move(write));
}

using Rows = std::unordered_map<RecordId, Row, IdHash>;

// One register as the merge sees it first: every row's identity, place and
// stored bytes, in the order of the identities. Rows are read out whole
// only for the records the merge looks at.
struct Side {
    struct Entry {
        RecordId id{};
        RecordBookmark bookmark = 0;
        std::optional<RecordId> otherVersionOf;
        std::size_t at = 0; // of its bytes in `stored`
        std::size_t size = 0;
    };

    explicit Side(const SiteTable& from)
        : table(from)
    {
        entries.reserve(table.count());
        table.visitStoredRows(
            [this](const SiteTable::StoredRow& row) {
                entries.push_back({row.id, row.bookmark, row.otherVersionOf, stored.size(), row.stored.size()});
                stored.append(row.stored);
                if (row.otherVersionOf)
                    otherVersions[*row.otherVersionOf].push_back(row.id);
            },
            [this](SiteRecord& record) { unidentified.push_back(std::move(record)); });
        std::sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) { return before(l.id, r.id); });
        table.visitRemoved([this](const RecordId& id, const Versions& versions) { removed[id] = versions; });
    }

    const Entry* find(const RecordId& id) const
    {
        const auto at
            = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const Entry& entry, const RecordId& wanted) { return before(entry.id, wanted); });
        return at != entries.end() && at->id == id ? &*at : nullptr;
    }
    std::string_view bytesOf(const Entry& entry) const { return std::string_view(stored).substr(entry.at, entry.size); }

    const SiteTable& table;
    std::vector<Entry> entries; // records and other versions, by identity
    std::string stored; // the rows' bytes, one after the other
    std::unordered_map<RecordId, std::vector<RecordId>, IdHash> otherVersions; // by the record they are of
    std::unordered_map<RecordId, Versions, IdHash> removed;
    std::vector<SiteRecord> unidentified; // written by a build that kept no history
};

// The record whose state a row belongs to: itself, or the record it is the
// other version of.
const RecordId& stateOf(const Side::Entry& row)
{
    return row.otherVersionOf ? *row.otherVersionOf : row.id;
}

// The rows of `side` at `bookmarks`, read out whole, by identity.
Rows rowsAt(const Side& side, std::vector<RecordBookmark> bookmarks)
{
    std::sort(bookmarks.begin(), bookmarks.end()); // in the order of the table's pages
    Rows rows;
    side.table.visitRows(bookmarks,
                         [&rows](RecordBookmark bookmark, SiteRecord& record, std::optional<RecordHistory>& history) {
                             if (history)
                                 rows.try_emplace(history->id, Row{bookmark, std::move(record), std::move(*history)});
                         });
    return rows;
}

// The rows of the records named: each one's own and its other versions.
Rows rowsOfRecords(const Side& side, const IdSet& records)
{
    std::vector<RecordBookmark> bookmarks;
    for (const RecordId& id : records) {
        const Side::Entry* own = side.find(id);
        if (own && !own->otherVersionOf)
            bookmarks.push_back(own->bookmark);
        const auto others = side.otherVersions.find(id);
        if (others != side.otherVersions.end())
            for (const RecordId& other : others->second)
                bookmarks.push_back(side.find(other)->bookmark);
    }
    return rowsAt(side, std::move(bookmarks));
}

// The states of the records named, from a side's rows of them and its
// deleted records.
void addStates(const Rows& rows, const Side& side, const IdSet& wanted, std::map<RecordId, RecordState>& states)
{
    for (const auto& [id, row] : rows) {
        const RecordId& of = row.history.otherVersionOf.value_or(row.history.id);
        if (!wanted.contains(of))
            continue;
        RecordState& state = states[of];
        SiteRecord typed = row.record;
        if (row.history.otherVersionOf)
            typed.notes = withoutOtherVersionLine(row.record.notes);
        FieldWrites writes = fieldWritesOf(row.history, typed);
        for (std::size_t field = 0; field < FieldCount; ++field)
            for (FieldWrite& write : writes[field]) {
                state.seen.add(write.stamp);
                addWrite(state.fields[field], std::move(write));
            }
        state.seen = state.seen.joined(row.history.versions);
    }
    for (const auto& [id, versions] : side.removed)
        if (wanted.contains(id)) {
            RecordState& state = states[id];
            state.seen = state.seen.joined(versions);
        }
}

bool sameHistory(const RecordHistory& left, const RecordHistory& right)
{
    return left.id == right.id && left.versions == right.versions && left.written == right.written
           && left.alsoWritten == right.alsoWritten && left.otherVersionOf == right.otherVersionOf
           && left.fieldWrites == right.fieldWrites;
}

// The records the merge must look at: those the two sides hold otherwise,
// and any with an other version. A record both hold alike, row for row,
// joins into itself and is left as it is: most of a register, most times.
IdSet touchedRecords(const Side& ours, const Side& theirs)
{
    IdSet touched;
    // Both in the order of the identities: one walk side by side.
    auto mine = ours.entries.begin();
    auto other = theirs.entries.begin();
    while (mine != ours.entries.end() || other != theirs.entries.end()) {
        if (other == theirs.entries.end() || (mine != ours.entries.end() && before(mine->id, other->id))) {
            touched.insert(stateOf(*mine++));
        } else if (mine == ours.entries.end() || before(other->id, mine->id)) {
            touched.insert(stateOf(*other++));
        } else {
            // A row may be an other version on one side and a record of its
            // own on the other: both records are looked at.
            if (mine->otherVersionOf || other->otherVersionOf || ours.bytesOf(*mine) != theirs.bytesOf(*other)) {
                touched.insert(stateOf(*mine));
                touched.insert(stateOf(*other));
            }
            ++mine;
            ++other;
        }
    }
    const auto compareRemoved = [&touched](const Side& one, const Side& two) {
        for (const auto& [id, versions] : one.removed) {
            const auto same = two.removed.find(id);
            if (same == two.removed.end() || same->second != versions)
                touched.insert(id);
        }
    };
    compareRemoved(ours, theirs);
    compareRemoved(theirs, ours);
    return touched;
}

struct RecordLess {
    bool operator()(const SiteRecord& left, const SiteRecord& right) const { return typedBefore(left, right); }
};

RecordState joined(const RecordState& ours, const RecordState& theirs)
{
    RecordState both{{}, ours.seen.joined(theirs.seen)};
    for (std::size_t field = 0; field < FieldCount; ++field) {
        const auto keep = [&](const RecordState& from, const RecordState& other) {
            for (const FieldWrite& write : from.fields[field]) {
                const bool otherHolds = std::any_of(other.fields[field].begin(), other.fields[field].end(),
                                                    [&write](const FieldWrite& w) { return w.stamp == write.stamp; });
                if (otherHolds || !other.seen.contains(write.stamp))
                    addWrite(both.fields[field], write);
            }
        };
        keep(ours, theirs);
        keep(theirs, ours);
    }
    return both;
}

// The identity of the other version of a record: the same on every replica
// that makes it, so that replicas merged in any order hold one such record.
RecordId otherVersionIdentity(const RecordId& id, const ChangeStamp& written)
{
    unsigned char input[16 + 16];
    std::copy(id.begin(), id.end(), input);
    for (int i = 0; i < 8; ++i) {
        input[16 + i] = static_cast<unsigned char>(written.hlc >> (56 - 8 * i));
        input[24 + i] = static_cast<unsigned char>(written.machine >> (56 - 8 * i));
    }
    RecordId made{};
    crypto_generichash(made.data(), made.size(), input, sizeof input, nullptr, 0);
    return made;
}

std::string whenWritten(std::uint64_t hlc)
{
    const auto seconds = static_cast<std::time_t>((hlc >> 16) / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[48];
    std::strftime(text, sizeof text, "le %Y-%m-%d à %H:%M (UTC)", &utc);
    return text;
}

// One field's writes of one value, written apart.
struct Group {
    std::string value;
    std::vector<FieldWrite> writes;
    ChangeStamp latest() const { return writes.back().stamp; }
};

// How a record's state shows: each field's newest value in the record
// itself; each other value written apart, in a field, as an other version,
// one for each change that wrote such values (its newest). A field's
// changed values come first: a value kept by a change of other fields
// gives way to one changed apart, and shows only when no changed value is
// left (a record a deletion would have removed, brought back by a change
// the deletion did not see).
struct Shown {
    SiteRecord record;
    FieldWrites own; // the record's: its values, and the kept ones that give way
    std::map<ChangeStamp, FieldWrites> others; // by the change the other version is of
    bool alive = false;
};

Shown shownOf(const RecordState& state)
{
    Shown shown;
    for (std::size_t field = 0; field < FieldCount; ++field) {
        const std::vector<FieldWrite>& writes = state.fields[field];
        if (writes.empty())
            continue;
        shown.alive = true;
        const bool anyChanged
            = std::any_of(writes.begin(), writes.end(), [](const FieldWrite& w) { return w.changed; });
        std::vector<Group> groups;
        for (const FieldWrite& write : writes) {
            if (write.changed != anyChanged) {
                shown.own[field].push_back(write); // kept, giving way to a change
                continue;
            }
            const auto same = std::find_if(groups.begin(), groups.end(),
                                           [&write](const Group& g) { return g.value == write.value; });
            if (same == groups.end())
                groups.push_back({write.value, {write}});
            else
                same->writes.push_back(write);
        }
        std::sort(groups.begin(), groups.end(), [](const Group& l, const Group& r) { return l.latest() > r.latest(); });
        fieldOf(shown.record, field) = groups.front().value;
        for (const FieldWrite& write : groups.front().writes)
            addWrite(shown.own[field], write);
        for (auto group = groups.begin() + 1; group != groups.end(); ++group)
            shown.others[group->latest()][field] = group->writes;
    }
    return shown;
}

// The stamps of all the writes.
Versions stampsOf(const FieldWrites& writes)
{
    Versions stamps;
    for (const auto& field : writes)
        for (const FieldWrite& write : field)
            stamps.add(write.stamp);
    return stamps;
}

Versions allBut(const Versions& stamps, ChangeStamp left)
{
    Versions rest;
    for (ChangeStamp stamp : stamps.stamps())
        if (stamp != left)
            rest.add(stamp);
    return rest;
}

// A row's history for `writes` shown as `typed`: written whole by one or
// more changes together (as every build before kept them) when they are
// that, else with what wrote each field.
RecordHistory historyOf(const RecordId& id, const Versions& seen, const FieldWrites& writes, const SiteRecord& typed,
                        std::optional<RecordId> otherVersionOf)
{
    const Versions first = [&writes] {
        Versions stamps;
        for (const FieldWrite& write : writes[0])
            stamps.add(write.stamp);
        return stamps;
    }();
    const Versions all = stampsOf(writes);
    RecordHistory history{id, seen, all.stamps().back(), {}, otherVersionOf, {}};
    history.fieldWrites = encodedWrites(writes, seen, first, typed);
    if (history.fieldWrites.empty())
        history.alsoWritten = allBut(first, history.written);
    return history;
}

class Merge {
public:
    Merge(const SiteTable& ours, const SiteTable& theirs, ChangeStamp stamp)
        : oursTable_(ours)
        , theirsTable_(theirs)
        , theirsReader_([this, &theirs] { theirsRead_ = std::make_unique<Side>(theirs); })
        , ours_(ours)
    {
        // Theirs is read on a thread of its own while ours is read here; its
        // stack, which held the records it read, is wiped once it is done.
        theirsReader_.join();
        const std::unique_ptr<Side> theirsRead = std::move(theirsRead_);
        const Side& theirsSide = *theirsRead;
        clock_ = std::max(ours.clock(), theirs.clock());
        // Every machine's name goes along with the changes it made.
        theirs.visitMachines([&](MachineId machine, const std::string& name) {
            if (ours.machineName(machine).empty())
                names_[machine] = name;
        });
        touched_ = touchedRecords(ours_, theirsSide);
        oursRows_ = rowsOfRecords(ours_, touched_);
        std::map<RecordId, RecordState> states;
        addStates(oursRows_, ours_, touched_, states);
        std::map<RecordId, RecordState> theirsStates;
        addStates(rowsOfRecords(theirsSide, touched_), theirsSide, touched_, theirsStates);
        for (const auto& [id, state] : theirsStates) {
            const auto mine = states.find(id);
            if (mine == states.end())
                states.emplace(id, state);
            else
                mine->second = joined(mine->second, state);
        }
        std::map<RecordId, Row> rows = rowsOf(states);
        addUnidentified(theirsSide.unidentified, rows, stamp);
        stepsTo(rows, states);
    }

    struct Step {
        enum class Kind { Remove, Replace, Add, PutRemoved, DropRemoved } kind;
        Row row;
        Versions versions; // PutRemoved
    };
    const std::vector<Step>& steps() const { return steps_; }
    const MergeSummary& summary() const { return summary_; }
    std::uint64_t clock() const { return clock_; }
    // The names of the machines theirs knows and ours does not.
    const std::map<MachineId, std::string>& namesToLearn() const { return names_; }

private:
    std::string machineName(MachineId machine) const
    {
        std::string name = oursTable_.machineName(machine);
        if (name.empty())
            name = theirsTable_.machineName(machine);
        if (name.empty())
            return "?";
        // The line is the first of the notes, and read back as such.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        return name;
    }

    SiteRecord asOtherVersion(SiteRecord record, ChangeStamp written) const
    {
        const std::string line
            = std::string(OtherVersionLine) + machineName(written.machine) + " » " + whenWritten(written.hlc) + ".";
        record.notes = record.notes.empty() ? line : line + "\n" + record.notes;
        return record;
    }

    // Whether the result holds a record of its own under `id` that the merge
    // leaves as it is.
    bool keptAsItIs(const RecordId& id) const
    {
        const Side::Entry* row = ours_.find(id);
        return row && !row->otherVersionOf && !touched_.contains(id);
    }

    // Our row under `id`, read out whole (none when ours holds no such row).
    const Row* oursRow(const RecordId& id)
    {
        if (const auto read = oursRows_.find(id); read != oursRows_.end())
            return &read->second;
        const Side::Entry* entry = ours_.find(id);
        if (!entry)
            return nullptr;
        Rows one = rowsAt(ours_, {entry->bookmark});
        const auto row = one.find(id);
        return row == one.end() ? nullptr : &oursRows_.emplace(id, std::move(row->second)).first->second;
    }

    // The rows the joined states of the touched records call for, by
    // identity.
    std::map<RecordId, Row> rowsOf(const std::map<RecordId, RecordState>& states) const
    {
        std::map<RecordId, Row> rows;
        std::vector<Row> otherVersions;
        for (const auto& [id, state] : states) {
            const Shown shown = shownOf(state);
            if (!shown.alive)
                continue;
            rows[id] = {0, shown.record, historyOf(id, state.seen, shown.own, shown.record, std::nullopt)};
            for (const auto& [written, writes] : shown.others) {
                SiteRecord typed = shown.record;
                for (std::size_t field = 0; field < FieldCount; ++field)
                    if (!writes[field].empty())
                        fieldOf(typed, field) = writes[field].front().value;
                RecordHistory history
                    = historyOf(otherVersionIdentity(id, written), stampsOf(writes), writes, typed, id);
                otherVersions.push_back({0, asOtherVersion(typed, written), std::move(history)});
            }
        }
        // A replica that made an other version a record of its own has seen
        // the value it holds leave the record: the two never meet.
        for (Row& row : otherVersions)
            if (!keptAsItIs(row.history.id))
                rows.try_emplace(row.history.id, std::move(row));
        return rows;
    }

    // A record of a build that kept no history: added unless the result
    // holds one just like it.
    void addUnidentified(const std::vector<SiteRecord>& records, std::map<RecordId, Row>& rows, ChangeStamp stamp)
    {
        if (records.empty())
            return;
        std::set<SiteRecord, RecordLess> held(ours_.unidentified.begin(), ours_.unidentified.end());
        std::vector<RecordBookmark> kept;
        for (const Side::Entry& row : ours_.entries)
            if (!touched_.contains(stateOf(row)))
                kept.push_back(row.bookmark);
        for (const auto& [id, row] : rowsAt(ours_, std::move(kept)))
            held.insert(row.record);
        for (const auto& [id, row] : rows)
            held.insert(row.record);
        for (const SiteRecord& record : records) {
            if (!held.insert(record).second)
                continue;
            RecordId id{};
            randombytes_buf(id.data(), id.size());
            rows[id] = {0, record, {id, Versions(stamp), stamp, Versions(), std::nullopt, {}}};
        }
    }

    void stepsTo(const std::map<RecordId, Row>& rows, const std::map<RecordId, RecordState>& states)
    {
        // Our rows of the touched records are all read out.
        for (const auto& [id, row] : oursRows_)
            if (!rows.contains(id)) {
                steps_.push_back({Step::Kind::Remove, row, {}});
                ++summary_.deleted;
            }
        for (const auto& [id, row] : rows) {
            const Row* mine = oursRow(id);
            if (!mine) {
                steps_.push_back({Step::Kind::Add, row, {}});
                ++(row.history.otherVersionOf ? summary_.conflicts : summary_.added);
                continue;
            }
            if (mine->record != row.record) {
                ++summary_.changed;
            } else if (sameHistory(mine->history, row.history)) {
                continue;
            }
            Row replacing = row;
            replacing.bookmark = mine->bookmark;
            steps_.push_back({Step::Kind::Replace, replacing, {}});
        }
        for (const auto& [id, state] : states) {
            const bool live = rows.contains(id);
            const auto gone = ours_.removed.find(id);
            if (!live && !state.seen.empty() && (gone == ours_.removed.end() || gone->second != state.seen))
                steps_.push_back({Step::Kind::PutRemoved, {0, {}, {id, {}, {}, {}, std::nullopt, {}}}, state.seen});
            else if (live && gone != ours_.removed.end())
                steps_.push_back({Step::Kind::DropRemoved, {0, {}, {id, {}, {}, {}, std::nullopt, {}}}, {}});
        }
        summary_.anything = !steps_.empty();
    }

    const SiteTable& oursTable_;
    const SiteTable& theirsTable_;
    // The two registers are read at once, each on a thread of its own (each
    // table is its own database, which only that thread reads meanwhile).
    std::unique_ptr<Side> theirsRead_;
    platform::ThreadWithWipedStack theirsReader_;
    Side ours_;
    IdSet touched_;
    Rows oursRows_; // our rows of the touched records, read out whole
    std::uint64_t clock_ = 0;
    std::vector<Step> steps_;
    MergeSummary summary_;
    std::map<MachineId, std::string> names_;
};

} // namespace

MergeSummary previewMerge(const SiteTable& ours, const SiteTable& theirs)
{
    return Merge(ours, theirs, ChangeStamp{}).summary();
}

MergeSummary mergeInto(SiteTable& ours, const SiteTable& theirs, const SiteTable::Writer& writer)
{
    ours.keepHistory(writer);
    const Merge merge(ours, theirs, writer.stamp);
    if (!merge.summary().anything && merge.clock() <= ours.clock() && merge.namesToLearn().empty())
        return merge.summary();
    ours.inOneTransaction([&] {
        // Rows leave before others take their place.
        for (const auto& step : merge.steps()) {
            const Row& row = step.row;
            switch (step.kind) {
            case Merge::Step::Kind::Remove: ours.removeWithHistory(row.bookmark); break;
            case Merge::Step::Kind::Replace: ours.replaceWithHistory(row.bookmark, row.record, row.history); break;
            case Merge::Step::Kind::Add: ours.insertWithHistory(row.record, row.history); break;
            case Merge::Step::Kind::PutRemoved: ours.putRemoved(row.history.id, step.versions); break;
            case Merge::Step::Kind::DropRemoved: ours.dropRemoved(row.history.id); break;
            }
        }
        for (const auto& [machine, name] : merge.namesToLearn())
            ours.nameMachine(machine, name);
        ours.observe(merge.clock());
    });
    MergeSummary summary = merge.summary();
    summary.anything = true;
    return summary;
}

} // namespace karvel
