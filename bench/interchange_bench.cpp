// SPDX-License-Identifier: GPL-3.0-or-later
// Export and import of 100,000 records, each beside its floor measured in
// the same run: writing the same bytes to a file and flushing it.
#include <filesystem>
#include <map>
#include <optional>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "floors.h"
#include "generated_sites.h"
#include "platform/file_io.h"
#include "site_register/site_export.h"
#include "site_register/site_import.h"
#include "site_register/site_register.h"

using namespace karvel;

namespace {

constexpr std::size_t Records = 100000;

KdfParams cheapKdf()
{
    return KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}

struct Fixture {
    QTemporaryDir dir;
    std::optional<SiteRegister> full;
    std::map<ExportFormat, std::filesystem::path> exports;

    std::filesystem::path path(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }

    Fixture()
    {
        full.emplace(SiteRegister::create(path("full.mdb"), SecureBytes::copyOf("bench"), cheapKdf()));
        full->addMany(bench::generatedSites(Records));
        for (const auto& [format, name] :
             {std::pair{ExportFormat::KeePassXcCsv, "export.csv"}, std::pair{ExportFormat::KeePassXml, "export.xml"}}) {
            exports[format] = path(name);
            exportToFile(full->table(), format, exports[format]);
        }
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

std::int64_t bytesOf(const std::filesystem::path& file)
{
    return static_cast<std::int64_t>(std::filesystem::file_size(file));
}

void BM_Export(benchmark::State& state)
{
    const auto format = static_cast<ExportFormat>(state.range(0));
    const auto target = fixture().path("again");
    for (auto _ : state)
        exportToFile(fixture().full->table(), format, target);
    state.SetBytesProcessed(state.iterations() * bytesOf(fixture().exports[format]));
}

// Reading and mapping the export, then every record added in one save to
// an empty register.
void BM_Import(benchmark::State& state)
{
    const auto format = static_cast<ExportFormat>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto target = fixture().path("import-" + std::to_string(++round) + ".mdb");
        std::optional<SiteRegister> reg = SiteRegister::create(target, SecureBytes::copyOf("bench"), cheapKdf());
        state.ResumeTiming();
        const ImportedRecords imported = readImportFile(fixture().exports[format]);
        reg->addMany(imported.records);
        state.PauseTiming();
        reg.reset();
        std::filesystem::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(fixture().exports[format]));
}

void BM_Floor_WriteFsync(benchmark::State& state)
{
    const auto format = static_cast<ExportFormat>(state.range(0));
    const auto bytes = platform::readWholeFile(fixture().exports[format]);
    const auto target = fixture().path("floor.bin");
    for (auto _ : state)
        bench::writeAndFsync(target, bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

} // namespace

// 0: KeePassXC CSV, 1: KeePass 2 XML.
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_WriteFsync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
