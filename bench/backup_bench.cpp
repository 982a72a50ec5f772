// SPDX-License-Identifier: GPL-3.0-or-later
// Packing the register into the backup archive and unpacking it, beside a
// floor: copying the same bytes to a file and flushing it to disk.

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "backup/archiver.h"
#include "floors.h"
#include "platform/file_io.h"
#include "register_tool/generated_sites.h"
#include "site_register/site_register.h"

using namespace karvel;

namespace {

struct Files {
    QTemporaryDir dir;
    std::filesystem::path registerFile;
    std::filesystem::path archive;

    Files()
    {
        const std::filesystem::path root = dir.path().toStdString();
        registerFile = root / "karvel1" / "site.mdb";
        archive = root / "medium" / "site.pat";
        // Only the archive's parent directory is created here, under "medium", while the register
        // goes under "karvel1", so the two files sit in separate directories of the same temporary
        // root.
        std::filesystem::create_directories(archive.parent_path());
        // The minimum libsodium password-hashing limits keep key derivation cheap, so setup time
        // goes mostly to adding the 100,000 generated sites.
        auto reg = SiteRegister::create(registerFile, SecureBytes::copyOf("bench"),
                                        KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN));
        const auto sites = register_tool::generatedSites(100000);
        reg.addMany(sites);
        backup::ZipArchiver zip;
        zip.InputPath(registerFile);
        zip.OutputPath(archive);
        // Packing once during setup means an archive already exists before BM_Unpack_100000 runs,
        // whichever benchmark happens to run first.
        zip.Pack();
    }
};

// The function-local static is built on the first call, which each benchmark makes before its
// timed loop, so the costly setup never lands inside a measurement.
Files& files()
{
    static Files instance;
    return instance;
}

void BM_Pack_100000(benchmark::State& state)
{
    backup::ZipArchiver zip;
    zip.InputPath(files().registerFile);
    zip.OutputPath(files().archive);
    for (auto _ : state)
        zip.Pack();
    // Throughput is counted in the register's size in all three benchmarks, so their rates compare
    // directly: 10 iterations over a 50 MB register report 500 MB processed.
    state.SetBytesProcessed(state.iterations()
                            * static_cast<std::int64_t>(std::filesystem::file_size(files().registerFile)));
}

void BM_Unpack_100000(benchmark::State& state)
{
    backup::ZipArchiver zip;
    zip.InputPath(files().archive);
    // Unpacking goes to a separate file beside the register, so the register the other benchmarks
    // read is never overwritten.
    zip.OutputPath(files().registerFile.parent_path() / "site.mdb.restitution");
    for (auto _ : state)
        zip.Unpack();
    state.SetBytesProcessed(state.iterations()
                            * static_cast<std::int64_t>(std::filesystem::file_size(files().registerFile)));
}

void BM_Floor_CopyWithFsync_100000(benchmark::State& state)
{
    const auto target = files().archive.parent_path() / "copy.bin";
    // The register is read inside the timed loop, so this floor covers reading it as well as
    // writing and flushing the copy.
    for (auto _ : state)
        bench::writeAndFsync(target, platform::readWholeFile(files().registerFile));
    state.SetBytesProcessed(state.iterations()
                            * static_cast<std::int64_t>(std::filesystem::file_size(files().registerFile)));
}

} // namespace

BENCHMARK(BM_Pack_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_CopyWithFsync_100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
