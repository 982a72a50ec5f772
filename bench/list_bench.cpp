// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and scrolling the list of sites over large registers, beside a
// floor: the same grid over a list that holds only the rows in view.
#include <memory>
#include <random>

#include <QApplication>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "main_window/site_grid.h"
#include "main_window/site_list_model.h"
#include "register_tool/generated_sites.h"
#include "site_register/record_source.h"

using namespace karvel;

namespace {

// A BoundFields that shows nothing and always hands back the same default record, so a
// RecordSource can be built without any form on screen.
class NoFields : public BoundFields {
public:
    void show(const SiteRecord&) override {}
    SiteRecord typed() const override { return shown_; }

private:
    SiteRecord shown_;
};

// Fields are declared in dependency order: the source is emplaced last, from the register and the
// fields that it is built on.
struct OpenRegister {
    QTemporaryDir dir;
    std::optional<SiteRegister> reg;
    NoFields fields;
    std::optional<RecordSource> source;

    explicit OpenRegister(std::int64_t records)
    {
        const auto path = std::filesystem::path(dir.path().toStdString()) / "site.mdb";
        reg.emplace(SiteRegister::create(path, SecureBytes::copyOf("bench"),
                                         KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN)));
        const auto sites = register_tool::generatedSites(static_cast<std::size_t>(records));
        reg->addMany(sites);
        source.emplace(*reg, fields);
    }
};

OpenRegister& registerOf(std::int64_t records)
{
    // One register per record count, kept for the whole run, so the 1000 and 100000 cases are each
    // generated only once, however many benchmarks use them.
    static std::map<std::int64_t, std::unique_ptr<OpenRegister>> registers;
    auto& slot = registers[records];
    if (!slot)
        slot = std::make_unique<OpenRegister>(records);
    return *slot;
}

// Every grid gets the same pixel size, so the open and scroll figures cover the same visible area.
constexpr QSize GridSize(235, 225);
constexpr int RowsInView = 12;

QStringListModel* floorModel()
{
    // The floor model holds only the first RowsInView generated site names; the caller owns the
    // returned model.
    QStringList rows;
    for (const auto& site : register_tool::generatedSites(RowsInView))
        rows << QString::fromStdString(site.site);
    return new QStringListModel(rows);
}

void BM_ListOpen(benchmark::State& state)
{
    OpenRegister& open = registerOf(state.range(0));
    for (auto _ : state) {
        main_window::SiteGrid grid;
        grid.resize(GridSize);
        // The model is parented to the grid, so it is destroyed with the grid at the end of each
        // iteration; the row callback does nothing.
        grid.bind(new main_window::SiteListModel(*open.source, &grid), [](int) {});
        // grab() paints the widget into a pixmap, so the time includes drawing the visible rows,
        // not only building the model.
        benchmark::DoNotOptimize(grid.grab());
    }
}

void BM_ListOpenFloor_RowsInViewOnly(benchmark::State& state)
{
    for (auto _ : state) {
        main_window::SiteGrid grid;
        grid.resize(GridSize);
        std::unique_ptr<QStringListModel> model(floorModel());
        grid.setModel(model.get());
        benchmark::DoNotOptimize(grid.grab());
        // The model is declared after the grid and so is destroyed first; detaching it here keeps
        // the grid from holding it after it is gone.
        grid.setModel(nullptr);
    }
}

void BM_ListScroll(benchmark::State& state)
{
    OpenRegister& open = registerOf(state.range(0));
    main_window::SiteGrid grid;
    grid.resize(GridSize);
    grid.bind(new main_window::SiteListModel(*open.source, &grid), [](int) {});
    // A fixed seed gives the same row sequence on every run; for Arg 100000, rows are drawn from 0
    // to 99999.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> row(0, static_cast<int>(state.range(0)) - 1);
    for (auto _ : state) {
        // Putting the chosen row at the top makes each grab paint a different window of rows.
        grid.scrollTo(grid.model()->index(row(random), 0), QAbstractItemView::PositionAtTop);
        benchmark::DoNotOptimize(grid.grab());
    }
}

// Not a floor: the same grid over Qt's own list of strings holding only the
// rows in view, scrolled the same way. Qt's model hands its rows over more
// slowly than the register's list does, so this bounds nothing from below;
// it shows that the register's size costs the scroll nothing.
void BM_ListScrollReference_QtStringList(benchmark::State& state)
{
    main_window::SiteGrid grid;
    grid.resize(GridSize);
    std::unique_ptr<QStringListModel> model(floorModel());
    grid.setModel(model.get());
    std::mt19937 random(7);
    std::uniform_int_distribution<int> row(0, RowsInView - 1);
    for (auto _ : state) {
        grid.scrollTo(grid.model()->index(row(random), 0), QAbstractItemView::PositionAtTop);
        benchmark::DoNotOptimize(grid.grab());
    }
    grid.setModel(nullptr);
}

} // namespace

BENCHMARK(BM_ListOpen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOpenFloor_RowsInViewOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScroll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScrollReference_QtStringList)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Uses Qt's offscreen platform unless one is already set, so the widgets render without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before any benchmark builds a widget.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
