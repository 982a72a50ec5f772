// SPDX-License-Identifier: GPL-3.0-or-later
// Merging two copies of a register of 100,000 records that went apart by
// 1,000 changes, beside its floor in the same run: opening both copies and
// sealing one, which any merge of whole files must do. What the merge adds
// beyond it is the walk of both tables and the writes.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "register_tool/generated_sites.h"
#include "site_register/site_register.h"

using namespace karvel;

namespace {

constexpr std::size_t Records = 100'000;

// The two copies, made once: "ours" changed 100 records after they parted
// (50 of them changed on the other side too), "theirs" changed 400, added
// 300 and deleted 300.
struct Copies {
    QTemporaryDir dir;
    std::filesystem::path ours;
    std::filesystem::path theirs;
    std::filesystem::path work;

    Copies()
    {
        const std::filesystem::path root = dir.path().toStdString();
        ours = root / "ours.mdb";
        theirs = root / "theirs.mdb";
        work = root / "work.mdb";
        {
            SiteRegister reg
                = SiteRegister::create(ours, SecureBytes::copyOf("bench"),
                                       KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN));
            reg.addMany(register_tool::generatedSites(Records));
        }
        std::filesystem::copy_file(ours, theirs);
        SiteRegister mine = LockedRegister::read(ours).unlock(SecureBytes::copyOf("bench"));
        SiteRegister other = LockedRegister::read(theirs).unlock(mine.key().copy());
        // Each change stamped as the window stamps it, made on a copy of the
        // table and brought in by one merge: one save for all, where one
        // save per change would take minutes.
        const auto changed = [](const SiteRegister& reg, const std::function<void(SiteTable&)>& change) {
            SiteTable table = SiteTable::fromImage(copyOf(reg.table().image()), SiteTable::Checks::Schema);
            change(table);
            return table;
        };
        const auto writer = [clock = systemChangeClock()](const SiteTable& table) {
            return SiteTable::Writer{nextStamp(*clock, table.clock()), clock->machineName()};
        };
        const auto changeEach = [&writer](SiteTable& table, std::size_t from, std::size_t count, const char* how) {
            for (std::size_t i = from; i < from + count; ++i) {
                const RecordBookmark bookmark = table.bookmarkAt(i * 97 % Records);
                SiteRecord record = table.read(bookmark);
                record.notes = how;
                table.update(bookmark, record, writer(table));
            }
        };
        mine.merge(changed(mine, [&](SiteTable& table) { changeEach(table, 0, 100, "changed here"); }));
        other.merge(changed(other, [&](SiteTable& table) {
            changeEach(table, 50, 400, "changed there");
            table.insertMany(register_tool::generatedSites(300, 7), writer(table));
            for (int i = 0; i < 300; ++i)
                table.remove(table.bookmarkAt(Records / 2), writer(table));
        }));
    }

    static DatabaseImage copyOf(std::span<const unsigned char> image)
    {
        DatabaseImage copy(image.size());
        std::copy(image.begin(), image.end(), copy.data());
        return copy;
    }
};

Copies& copies()
{
    static Copies instance;
    return instance;
}

void BM_Merge_100kDifferingIn1000(benchmark::State& state)
{
    const MasterKey key = LockedRegister::read(copies().ours).unlock(SecureBytes::copyOf("bench")).key().copy();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(copies().ours, copies().work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        SiteRegister ours = LockedRegister::read(copies().work).unlock(key.copy());
        SiteRegister theirs = LockedRegister::read(copies().theirs).unlock(key.copy());
        const MergeSummary done = ours.merge(theirs.table());
        benchmark::DoNotOptimize(done.changed);
    }
}

// The floor: both copies opened, and one sealed and saved (a record written,
// the least that makes a save).
void BM_MergeFloor_OpenBothAndSealOne(benchmark::State& state)
{
    const MasterKey key = LockedRegister::read(copies().ours).unlock(SecureBytes::copyOf("bench")).key().copy();
    SiteRecord record;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(copies().ours, copies().work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        SiteRegister ours = LockedRegister::read(copies().work).unlock(key.copy());
        SiteRegister theirs = LockedRegister::read(copies().theirs).unlock(key.copy());
        record.notes = std::to_string(theirs.table().count());
        const RecordBookmark first = ours.table().bookmarkAt(0);
        ours.change(first, record);
    }
}

// The part a user waits for in the window before the question: what the
// merge would do, on two tables already open.
void BM_MergePart_Preview(benchmark::State& state)
{
    const MasterKey key = LockedRegister::read(copies().ours).unlock(SecureBytes::copyOf("bench")).key().copy();
    const SiteRegister ours = LockedRegister::read(copies().ours).unlock(key.copy());
    const SiteRegister theirs = LockedRegister::read(copies().theirs).unlock(key.copy());
    for (auto _ : state) {
        const MergeSummary preview = previewMerge(ours.table(), theirs.table());
        benchmark::DoNotOptimize(preview.added);
    }
}

} // namespace

BENCHMARK(BM_Merge_100kDifferingIn1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MergeFloor_OpenBothAndSealOne)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MergePart_Preview)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
