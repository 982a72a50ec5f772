// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and saving the register, each beside its floor: the bare file
// read, or the bare write and fsync of the same number of bytes.
#include <filesystem>
#include <map>
#include <optional>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "floors.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "register_tool/generated_sites.h"
#include "site_register/sealed_register.h"
#include "site_register/site_register.h"

using namespace karvel;

namespace {

KdfParams cheapKdf()
{
    return KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}

// One register file per size, made once for the whole run.
struct Fixture {
    QTemporaryDir dir;
    std::map<std::int64_t, std::filesystem::path> files;

    const std::filesystem::path& file(std::int64_t records)
    {
        auto& path = files[records];
        if (path.empty()) {
            path = std::filesystem::path(dir.path().toStdString()) / ("site-" + std::to_string(records) + ".mdb");
            auto reg = SiteRegister::create(path, SecureBytes::copyOf("bench"), cheapKdf());
            const auto sites = register_tool::generatedSites(static_cast<std::size_t>(records));
            reg.addMany(sites);
        }
        return path;
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_Open(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    const MasterKey key = LockedRegister::read(path).unlock(SecureBytes::copyOf("bench")).key().copy();
    for (auto _ : state) {
        std::optional<SiteRegister> reg = LockedRegister::read(path).unlock(key.copy());
        benchmark::DoNotOptimize(reg->table().count());
        // Closing (which wipes the decrypted table) is not part of the open.
        state.PauseTiming();
        reg.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_OpenFloor_ReadFile(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    for (auto _ : state) {
        auto bytes = platform::readWholeFile(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// The floor of the open: reading the file and decrypting it, with nothing
// else (the bare read above shows what the decryption itself costs).
void BM_OpenFloor_ReadAndDecrypt(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    const MasterKey key = LockedRegister::read(path).unlock(SecureBytes::copyOf("bench")).key().copy();
    for (auto _ : state) {
        const auto bytes = platform::readWholeFile(path);
        DatabaseImage image = unsealRegister(bytes, key, path);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// Not a floor: loading the decrypted image into SQLite, checking the table
// and reading the order of the records, the rest of the open.
void BM_OpenPart_LoadTable(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    const MasterKey key = LockedRegister::read(path).unlock(SecureBytes::copyOf("bench")).key().copy();
    const auto bytes = platform::readWholeFile(path);
    const DatabaseImage image = unsealRegister(bytes, key, path);
    for (auto _ : state) {
        state.PauseTiming();
        DatabaseImage copy = image.copy();
        state.ResumeTiming();
        std::optional<SiteTable> table = SiteTable::fromImage(std::move(copy), SiteTable::Checks::Schema);
        benchmark::DoNotOptimize(table->count());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

void BM_Save(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    SiteRegister reg = LockedRegister::read(path).unlock(SecureBytes::copyOf("bench"));
    const RecordBookmark first = reg.table().bookmarkAt(0);
    SiteRecord record = reg.table().read(first);
    int turn = 0;
    for (auto _ : state) {
        record.notes = "changed " + std::to_string(++turn);
        reg.change(first, record);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// The save as the program makes it, with the state this machine keeps of
// the register: written off the saving thread, and done before the next
// save here (a user saves seconds apart, not back to back).
void BM_Save_KeepingOwnState(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    SiteRegister reg = LockedRegister::read(path).unlock(SecureBytes::copyOf("bench"));
    reg.keepOwnState(OwnState(OwnState::fileFor(path.parent_path() / "data", path)));
    const RecordBookmark first = reg.table().bookmarkAt(0);
    SiteRecord record = reg.table().read(first);
    int turn = 0;
    for (auto _ : state) {
        record.notes = "kept " + std::to_string(++turn);
        reg.change(first, record);
        state.PauseTiming();
        reg.settleOwnState();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// Not a floor: what a save adds for two copies on one file when the file is
// as this instance left it: the lock and the look at the header's stamp.
void BM_SavePart_LockAndStampCheck(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    SiteRegister reg = LockedRegister::read(path).unlock(SecureBytes::copyOf("bench"));
    for (auto _ : state) {
        const platform::FileLock lock(path.string() + ".lock", platform::FileLock::Mode::Exclusive);
        benchmark::DoNotOptimize(reg.changedOnDisk());
    }
}

// A save right after another instance saved the file: it is taken up (read,
// decrypt, load) before this instance's change is applied and saved.
void BM_Save_AfterAnotherInstanceSaved(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    SiteRegister mine = LockedRegister::read(path).unlock(SecureBytes::copyOf("bench"));
    SiteRegister other = LockedRegister::read(path).unlock(mine.key().copy());
    const RecordBookmark first = mine.table().bookmarkAt(0);
    const RecordBookmark second = mine.table().bookmarkAt(1);
    SiteRecord record = mine.table().read(first);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        record.notes = "other " + std::to_string(++turn);
        other.change(second, record);
        state.ResumeTiming();
        record.notes = "mine " + std::to_string(turn);
        mine.change(first, record);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_SaveFloor_WriteFsync(benchmark::State& state)
{
    const auto& path = fixture().file(state.range(0));
    const auto bytes = platform::readWholeFile(path);
    const auto target = path.parent_path() / "floor.bin";
    for (auto _ : state)
        bench::writeAndFsync(target, bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_KeyDerivation_Moderate(benchmark::State& state)
{
    const KdfParams params = KdfParams::fresh();
    const SecureBytes password = SecureBytes::copyOf("correct horse battery staple");
    for (auto _ : state) {
        MasterKey key = MasterKey::derive(password, params);
        benchmark::DoNotOptimize(key.sealingKey());
    }
}

} // namespace

BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFloor_ReadFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFloor_ReadAndDecrypt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPart_LoadTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_KeepingOwnState)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePart_LockAndStampCheck)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save_AfterAnotherInstanceSaved)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFloor_WriteFsync)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyDerivation_Moderate)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
