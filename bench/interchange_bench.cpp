// SPDX-License-Identifier: GPL-3.0-or-later
// Export and import of 100,000 records, each beside its floor measured in
// the same run: writing the same bytes to a file and flushing it, parsing
// the same XML as a stream, the register tool's own memory.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <expat.h>
#include <sodium.h>

#include "floors.h"
#include "platform/file_io.h"
#include "register_tool/generated_sites.h"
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
        full->addMany(register_tool::generatedSites(Records));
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

// The floor of an XML import: the same file read and parsed as a stream
// by the parser the import uses, element by element, nothing kept.
void BM_Floor_StreamParse(benchmark::State& state)
{
    const std::filesystem::path file = fixture().exports[ExportFormat::KeePassXml];
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (!in) {
            state.SkipWithError("cannot open the export");
            return;
        }
        std::size_t elements = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(
            parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<std::size_t*>(data); },
            [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        for (;;) {
            void* buffer = XML_GetBuffer(parser, 1 << 16);
            const std::size_t got = std::fread(buffer, 1, 1 << 16, in);
            if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR)
                state.SkipWithError("expat refused the export");
            if (got == 0)
                break;
        }
        XML_ParserFree(parser);
        std::fclose(in);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(fixture().exports[ExportFormat::KeePassXml]));
}

// Peak memory of a whole XML import (read, map, one save), in a process of
// its own: the register tool, its peak read by wait4. Beside it, the floor:
// the same tool opening the empty register, which loads the same
// libraries. The import's own share (peak above the floor) is shown beside
// the file's size.
long peakKiB(const std::vector<std::string>& args)
{
    int input[2];
    if (::pipe(input) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], 0);
        ::close(input[0]);
        ::close(input[1]);
        if (!std::freopen("/dev/null", "w", stdout))
            ::_exit(126);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    const char password[] = "bench\n";
    if (::write(input[1], password, sizeof password - 1) < 0)
        return -1;
    ::close(input[1]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

void BM_ImportPeakMemory(benchmark::State& state)
{
    const std::string tool = KARVEL_REGISTER_TOOL;
    const std::string xml = fixture().exports[ExportFormat::KeePassXml].string();
    long floor = 0, peak = 0;
    for (auto _ : state) {
        const std::string target = fixture().path("peak.mdb").string();
        std::filesystem::remove(target);
        peakKiB({tool, "create", target, "0", "1", "8192"});
        floor = peakKiB({tool, "list", target});
        peak = peakKiB({tool, "import", xml, target});
    }
    if (floor < 0 || peak < 0)
        state.SkipWithError("the register tool failed");
    state.counters["file_MiB"] = static_cast<double>(bytesOf(xml)) / (1 << 20);
    state.counters["floor_MiB"] = static_cast<double>(floor) / 1024;
    state.counters["import_MiB"] = static_cast<double>(peak - floor) / 1024;
    state.counters["import_per_file"] = static_cast<double>(peak - floor) * 1024 / static_cast<double>(bytesOf(xml));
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
BENCHMARK(BM_Floor_StreamParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
