// SPDX-License-Identifier: GPL-3.0-or-later
// The search window over a register of 100,000 records: each keystroke's
// matches (a query of one to four characters) beside its floor in the same
// run, one scan of the four searched fields of every record held in memory
// as they are, with no folding of case or accents. A keystroke has one
// frame (16 ms) to be shown. And what opening the window costs: reading
// the records and folding them once.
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
    for (auto _ : state) {
        const RecordSearch search(sites().table);
        benchmark::DoNotOptimize(search.size());
    }
}

} // namespace

BENCHMARK(BM_Search_Keystroke)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFloor_ScanFourFields)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPart_Open)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
