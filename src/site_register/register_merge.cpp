// SPDX-License-Identifier: GPL-3.0-or-later
// Each record is, for the merge, the values written to it that no later
// change has overwritten (one, or several written apart) and the stamps of
// every change of it seen. Two such states join as a set of values
// (a value stays unless the other side has seen the change that wrote it
// and no longer holds it) and a union of stamps: commutative, associative
// and idempotent, so copies merged in any order agree. The table holds the
// state as rows: the newest value as the record, each other value as a
// record of its own marked as its other version, a deleted record as its
// seen stamps. Reading the rows back gives the state again, so a merge is:
// read both, join record by record, write the rows the join calls for.
#include "register_merge.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <tuple>

#include <sodium.h>

namespace karvel {

namespace {

constexpr std::string_view OtherVersionLine = "Autre version de cet enregistrement, écrite sur « ";

struct Value {
    ChangeStamp written;
    SiteRecord record; // as typed: without the line an other version begins with
};

struct RecordState {
    std::vector<Value> values; // by stamp, each stamp once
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

// One register as the merge sees it.
struct Side {
    std::map<RecordId, RecordState> states;
    std::map<RecordId, Row> rows; // records and other versions, by identity
    std::map<RecordId, Versions> removed;
    std::vector<SiteRecord> unidentified; // written by a build that kept no history
};

void addValue(RecordState& state, Value value)
{
    const auto at = std::lower_bound(state.values.begin(), state.values.end(), value.written,
                                     [](const Value& v, ChangeStamp stamp) { return v.written < stamp; });
    if (at != state.values.end() && at->written == value.written) {
        // One change holds one value; should two copies disagree, both
        // sides keep the same one.
        if (typedBefore(at->record, value.record))
            at->record = std::move(value.record);
        return;
    }
    state.values.insert(at, std::move(value));
}

Side sideOf(const SiteTable& table)
{
    Side side;
    table.visitHistories(
        [&side](RecordBookmark bookmark, const SiteRecord& record, const std::optional<RecordHistory>& history) {
            if (!history) {
                side.unidentified.push_back(record);
                return;
            }
            side.rows[history->id] = {bookmark, record, *history};
            RecordState& state = side.states[history->otherVersionOf.value_or(history->id)];
            SiteRecord typed = record;
            if (history->otherVersionOf)
                typed.notes = withoutOtherVersionLine(record.notes);
            const Versions written = Versions(history->written).joined(history->alsoWritten);
            for (ChangeStamp stamp : written.stamps()) {
                addValue(state, {stamp, typed});
                state.seen.add(stamp);
            }
            state.seen = state.seen.joined(history->versions);
        });
    table.visitRemoved([&side](const RecordId& id, const Versions& versions) {
        side.removed[id] = versions;
        RecordState& state = side.states[id];
        state.seen = state.seen.joined(versions);
    });
    return side;
}

RecordState joined(const RecordState& ours, const RecordState& theirs)
{
    RecordState both{{}, ours.seen.joined(theirs.seen)};
    const auto keep = [&both](const RecordState& from, const RecordState& other) {
        for (const Value& value : from.values) {
            const bool otherHolds = std::any_of(other.values.begin(), other.values.end(),
                                                [&value](const Value& v) { return v.written == value.written; });
            if (otherHolds || !other.seen.contains(value.written))
                addValue(both, value);
        }
    };
    keep(ours, theirs);
    keep(theirs, ours);
    return both;
}

// The identity of the other version of a record: the same on every copy
// that makes it, so that copies merged in any order hold one such record.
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

// Values written apart, the same values grouped: one row each.
struct Group {
    SiteRecord record;
    Versions written;
    ChangeStamp latest() const { return written.stamps().back(); }
};

std::vector<Group> groupsOf(const RecordState& state)
{
    std::vector<Group> groups;
    for (const Value& value : state.values) {
        const auto same
            = std::find_if(groups.begin(), groups.end(), [&value](const Group& g) { return g.record == value.record; });
        if (same == groups.end())
            groups.push_back({value.record, Versions(value.written)});
        else
            same->written.add(value.written);
    }
    // The newest first: it is the record; the others are its other versions.
    std::sort(groups.begin(), groups.end(), [](const Group& l, const Group& r) { return l.latest() > r.latest(); });
    return groups;
}

Versions allBut(const Versions& stamps, ChangeStamp left)
{
    Versions rest;
    for (ChangeStamp stamp : stamps.stamps())
        if (stamp != left)
            rest.add(stamp);
    return rest;
}

class Merge {
public:
    Merge(const SiteTable& ours, const SiteTable& theirs, ChangeStamp stamp)
        : oursTable_(ours)
        , theirsTable_(theirs)
        , ours_(sideOf(ours))
        , clock_(std::max(ours.clock(), theirs.clock()))
    {
        // Every machine's name goes along with the changes it made.
        theirs.visitMachines([&](MachineId machine, const std::string& name) {
            if (ours.machineName(machine).empty())
                names_[machine] = name;
        });
        const Side theirsSide = sideOf(theirs);
        std::map<RecordId, RecordState> states = ours_.states;
        for (const auto& [id, state] : theirsSide.states) {
            const auto mine = states.find(id);
            states[id] = mine == states.end() ? state : joined(mine->second, state);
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

    // The rows the joined states call for, by identity.
    std::map<RecordId, Row> rowsOf(const std::map<RecordId, RecordState>& states) const
    {
        std::map<RecordId, Row> rows;
        std::vector<Row> otherVersions;
        for (const auto& [id, state] : states) {
            const std::vector<Group> groups = groupsOf(state);
            if (groups.empty())
                continue;
            const Group& newest = groups.front();
            rows[id] = {0,
                        newest.record,
                        {id, state.seen, newest.latest(), allBut(newest.written, newest.latest()), std::nullopt}};
            for (auto group = groups.begin() + 1; group != groups.end(); ++group) {
                const RecordId otherId = otherVersionIdentity(id, group->latest());
                otherVersions.push_back(
                    {0,
                     asOtherVersion(group->record, group->latest()),
                     {otherId, group->written, group->latest(), allBut(group->written, group->latest()), id}});
            }
        }
        // A copy that made an other version a record of its own has seen
        // the value it holds leave the record: the two never meet.
        for (Row& row : otherVersions)
            rows.try_emplace(row.history.id, std::move(row));
        return rows;
    }

    // A record of a build that kept no history: added unless ours holds one
    // just like it.
    void addUnidentified(const std::vector<SiteRecord>& records, std::map<RecordId, Row>& rows, ChangeStamp stamp)
    {
        for (const SiteRecord& record : records) {
            const bool held = std::any_of(rows.begin(), rows.end(),
                                          [&record](const auto& row) { return row.second.record == record; })
                              || std::find(ours_.unidentified.begin(), ours_.unidentified.end(), record)
                                     != ours_.unidentified.end();
            if (held)
                continue;
            RecordId id{};
            randombytes_buf(id.data(), id.size());
            rows[id] = {0, record, {id, Versions(stamp), stamp, Versions(), std::nullopt}};
        }
    }

    void stepsTo(const std::map<RecordId, Row>& rows, const std::map<RecordId, RecordState>& states)
    {
        for (const auto& [id, row] : ours_.rows)
            if (!rows.contains(id)) {
                steps_.push_back({Step::Kind::Remove, row, {}});
                ++summary_.deleted;
            }
        for (const auto& [id, row] : rows) {
            const auto mine = ours_.rows.find(id);
            if (mine == ours_.rows.end()) {
                steps_.push_back({Step::Kind::Add, row, {}});
                ++(row.history.otherVersionOf ? summary_.conflicts : summary_.added);
                continue;
            }
            if (mine->second.record != row.record) {
                ++summary_.changed;
            } else if (sameHistory(mine->second.history, row.history)) {
                continue;
            }
            Row replacing = row;
            replacing.bookmark = mine->second.bookmark;
            steps_.push_back({Step::Kind::Replace, replacing, {}});
        }
        for (const auto& [id, state] : states) {
            const bool live = rows.contains(id);
            const auto gone = ours_.removed.find(id);
            if (!live && !state.seen.empty() && (gone == ours_.removed.end() || gone->second != state.seen))
                steps_.push_back({Step::Kind::PutRemoved, {0, {}, {id, {}, {}, {}, std::nullopt}}, state.seen});
            else if (live && gone != ours_.removed.end())
                steps_.push_back({Step::Kind::DropRemoved, {0, {}, {id, {}, {}, {}, std::nullopt}}, {}});
        }
        summary_.anything = !steps_.empty();
    }

    static bool sameHistory(const RecordHistory& left, const RecordHistory& right)
    {
        return left.id == right.id && left.versions == right.versions && left.written == right.written
               && left.alsoWritten == right.alsoWritten && left.otherVersionOf == right.otherVersionOf;
    }

    const SiteTable& oursTable_;
    const SiteTable& theirsTable_;
    Side ours_;
    std::uint64_t clock_;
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
