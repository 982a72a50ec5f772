// SPDX-License-Identifier: GPL-3.0-or-later
// The search window over a register of 100,000 records: each keystroke's
// matches (a query of one to four characters) beside its floor in the same
// run, one scan of the four searched fields of every record held in memory
// as they are, with no folding of case or accents. A keystroke has one
// frame (16 ms) to be shown. And what opening the window costs: reading
// the records and folding them once, within a second even with megabytes
// of accented notes.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "register_tool/generated_sites.h"
#include "site_register/record_search.h"

using namespace karvel;

namespace {

constexpr std::size_t Records = 100'000;

struct Sites {
    std::vector<SiteRecord> records = register_tool::generatedSites(Records);
    SiteTable table = SiteTable::createEmpty();
    Sites() { table.insertMany(records, SiteTable::Writer{}); }
};

Sites& sites()
{
    static Sites instance;
    return instance;
}

// The same register with three records whose notes are 4 MiB of French
// text, accents and all (a pasted document, a long import): the folding of
// such notes once grew with the square of their length.
struct SitesWithLargeNotes {
    std::vector<SiteRecord> records = register_tool::generatedSites(Records);
    SiteTable table = SiteTable::createEmpty();
    SitesWithLargeNotes()
    {
        const std::string sentence = "Numéro de client à retenir : élève, crème brûlée, façade, Noël. ";
        for (int i = 0; i < 3; ++i) {
            SiteRecord large{"Notes longues " + std::to_string(i), "https://long.example", "moi", "pw", ""};
            while (large.notes.size() < (std::size_t{4} << 20))
                large.notes += sentence;
            records.push_back(std::move(large));
        }
        table.insertMany(records, SiteTable::Writer{});
    }
};

SitesWithLargeNotes& sitesWithLargeNotes()
{
    static SitesWithLargeNotes instance;
    return instance;
}

// What a user types, one more character each keystroke: a piece of a
// record's notes, found in few records once it is three characters long.
std::string typed(std::size_t characters)
{
    return sites().records[Records / 2].notes.substr(10, characters);
}

void BM_Search_Keystroke(benchmark::State& state)
{
    const RecordSearch search(sites().table);
    const std::string query = typed(static_cast<std::size_t>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<std::size_t> matches = search.matches(query);
        found = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = static_cast<double>(found);
}

// The floor: the four fields of every record, in memory as they are, each
// looked through once for the query.
void BM_SearchFloor_ScanFourFields(benchmark::State& state)
{
    const std::string query = typed(static_cast<std::size_t>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const SiteRecord& r : sites().records)
            if (r.site.find(query) != std::string::npos || r.adresse.find(query) != std::string::npos
                || r.Nom.find(query) != std::string::npos || r.notes.find(query) != std::string::npos)
                ++found;
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
}

// Opening the window: the records read from the table and folded once.
void BM_SearchPart_Open(benchmark::State& state)
{
    const SiteTable& table = sites().table; // made before the timing
    for (auto _ : state) {
        const RecordSearch search(table);
        benchmark::DoNotOptimize(search.size());
    }
}

// The same over the register with 12 MiB of accented notes: opening, and a
// keystroke (the floor: the four fields as they are, looked through once).
void BM_SearchPart_OpenWithLargeNotes(benchmark::State& state)
{
    const SiteTable& table = sitesWithLargeNotes().table; // made before the timing
    for (auto _ : state) {
        const RecordSearch search(table);
        benchmark::DoNotOptimize(search.size());
    }
}

void BM_Search_KeystrokeWithLargeNotes(benchmark::State& state)
{
    const RecordSearch search(sitesWithLargeNotes().table);
    const std::string query = "brulee";
    for (auto _ : state) {
        const std::vector<std::size_t> matches = search.matches(query);
        benchmark::DoNotOptimize(matches.data());
    }
}

void BM_SearchFloor_ScanFourFieldsWithLargeNotes(benchmark::State& state)
{
    const std::string query = "brûlée";
    for (auto _ : state) {
        std::size_t found = 0;
        for (const SiteRecord& r : sitesWithLargeNotes().records)
            if (r.site.find(query) != std::string::npos || r.adresse.find(query) != std::string::npos
                || r.Nom.find(query) != std::string::npos || r.notes.find(query) != std::string::npos)
                ++found;
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(BM_Search_Keystroke)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFloor_ScanFourFields)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPart_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchPart_OpenWithLargeNotes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_KeystrokeWithLargeNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFloor_ScanFourFieldsWithLargeNotes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
