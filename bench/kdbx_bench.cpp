// SPDX-License-Identifier: GPL-3.0-or-later
// KeePass databases of 100,000 entries, read and written, each beside its
// floor measured in the same run; the reader KeePassXC itself timed on the
// same file; and the streaming XML parsers at hand timed on the XML of both
// imports (KeePass 2 XML export, and the XML inside a database).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/xmlreader.h>
#include <sodium.h>

#include "floors.h"
#include "platform/file_io.h"
#include "register_tool/generated_sites.h"
#include "site_register/kdbx_content.h"
#include "site_register/kdbx_content_stream.h"
#include "site_register/kdbx_key.h"
#include "site_register/kdbx_open.h"
#include "site_register/kdbx_payload.h"
#include "site_register/kdbx_writer.h"
#include "site_register/site_export.h"
#include "site_register/site_register.h"
#include "support/keepassxc_entries.h"

using namespace karvel;

namespace {

constexpr std::size_t Entries = 100000;
constexpr const char* Password = "bench";

bool onPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `command` with `input` on its standard input; its exit status.
int runWithInput(const std::string& command, const std::string& input)
{
    FILE* pipe = ::popen((command + " >/dev/null 2>&1").c_str(), "w");
    if (!pipe)
        return -1;
    std::fwrite(input.data(), 1, input.size(), pipe);
    return ::pclose(pipe);
}

struct Fixture {
    QTemporaryDir dir;
    std::filesystem::path exportXml; // KeePass 2 XML, as KeePassXC exports it
    std::filesystem::path database; // written by KeePassXC from that export
    std::vector<unsigned char> databaseBytes;
    std::string databaseXml; // the XML inside it
    std::string exportText;
    std::optional<SiteRegister> full;
    std::string skipped;

    std::filesystem::path path(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }

    Fixture()
    {
        exportXml = path("keepassxc.xml");
        {
            std::ofstream out(exportXml);
            testing::writeKeePassXcEntries([&out](std::string_view piece) { out << piece; }, Entries);
        }
        const auto xml = platform::readWholeFile(exportXml);
        exportText.assign(xml.begin(), xml.end());
        // KeePassXC writes the database with its own defaults (KDBX 4,
        // Argon2d set for a second of derivation on this machine).
        database = path("keepassxc.kdbx");
        if (!onPath("keepassxc-cli")) {
            skipped = "keepassxc-cli is not installed (scripts/install-deps.sh brings it)";
        } else if (runWithInput("keepassxc-cli import -p '" + exportXml.string() + "' '" + database.string() + "'",
                                std::string(Password) + "\n" + Password + "\n")
                   != 0) {
            skipped = "keepassxc-cli could not write the database";
        } else {
            databaseBytes = platform::readWholeFile(database);
            databaseXml = innerXml(databaseBytes);
        }
        full.emplace(SiteRegister::create(path("full.mdb"), SecureBytes::copyOf("bench"),
                                          KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN)));
        full->addMany(register_tool::generatedSites(Entries));
    }

    // The floor of a read: the key derived, the content checked, decrypted
    // and inflated, nothing parsed.
    static std::string innerXml(std::span<const unsigned char> file)
    {
        const kdbx::Header header = kdbx::readHeader(file);
        const SecureBytes key = kdbx::compositeKey(SecureBytes::copyOf(Password), std::nullopt);
        const SecureBytes transformed = kdbx::transformedKey(header.kdf, key);
        const kdbx::Payload payload = kdbx::decryptPayload(file, header, transformed);
        kdbx::ContentStream content(payload.content(), header.compressed, std::uint64_t(1) << 32);
        std::string all;
        char piece[1 << 16];
        for (qint64 got; (got = content.read(piece, sizeof piece)) > 0;)
            all.append(piece, static_cast<std::size_t>(got));
        // After the inner header, which is binary.
        return all.substr(std::min(all.find("<?xml"), all.size()));
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

bool skippedFor(benchmark::State& state)
{
    if (fixture().skipped.empty())
        return false;
    state.SkipWithError(fixture().skipped.c_str());
    return true;
}

// A whole import's reading of the database KeePassXC wrote: the key
// derived, the content checked and decrypted, the XML inflated into the
// reader and mapped into 100,000 records.
void BM_ReadKeePassXcDatabase(benchmark::State& state)
{
    if (skippedFor(state))
        return;
    const SecureBytes key = kdbx::compositeKey(SecureBytes::copyOf(Password), std::nullopt);
    std::size_t records = 0;
    for (auto _ : state)
        records = kdbx::readKdbx(fixture().databaseBytes, key).records.size();
    state.counters["records"] = static_cast<double>(records);
    state.counters["xml_MB"] = static_cast<double>(fixture().databaseXml.size()) / 1e6;
    state.counters["file_MB"] = static_cast<double>(fixture().databaseBytes.size()) / 1e6;
}

void BM_Floor_KdfDecryptInflate(benchmark::State& state)
{
    if (skippedFor(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(Fixture::innerXml(fixture().databaseBytes).size());
}

// The key derivation alone, as the database asks it: the part of either
// figure above that only the file's settings decide.
void BM_Floor_KdfOfKeePassXcDatabase(benchmark::State& state)
{
    if (skippedFor(state))
        return;
    const kdbx::Header header = kdbx::readHeader(fixture().databaseBytes);
    const SecureBytes key = kdbx::compositeKey(SecureBytes::copyOf(Password), std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(kdbx::transformedKey(header.kdf, key).size());
}

// KeePassXC's own reader on the same file: its command-line tool listing
// every entry (the database opened and read whole, as its window does). The
// time is the processor time of the tool, which the other figures' CPU
// column matches: a loaded machine stretches wall times unevenly.
void BM_KeePassXcReadsTheSameFile(benchmark::State& state)
{
    if (skippedFor(state))
        return;
    const std::string command = "keepassxc-cli ls -R -f '" + fixture().database.string() + "'";
    const auto childrenSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    for (auto _ : state) {
        const double before = childrenSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (runWithInput(command, std::string(Password) + "\n") != 0)
            state.SkipWithError("keepassxc-cli could not read the database");
        state.SetIterationTime(childrenSeconds() - before);
        state.counters["wall_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

// The register of 100,000 records written as a database with KARVEL's
// settings (Argon2id, 64 MiB, 3 passes), and put in place safely.
void BM_WriteDatabase(benchmark::State& state)
{
    const SecureBytes password = SecureBytes::copyOf(Password);
    const auto target = fixture().path("karvel.kdbx");
    for (auto _ : state)
        platform::writeFileAtomically(target, kdbx::writeKdbx(fixture().full->table(), password));
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(target)) / 1e6;
}

void BM_Floor_WriteFsyncOfTheDatabase(benchmark::State& state)
{
    const auto target = fixture().path("karvel.kdbx");
    platform::writeFileAtomically(target, kdbx::writeKdbx(fixture().full->table(), SecureBytes::copyOf(Password)));
    const auto bytes = platform::readWholeFile(target);
    const auto floor = fixture().path("floor.bin");
    for (auto _ : state)
        bench::writeAndFsync(floor, bytes);
}

void BM_Floor_KdfOfWrittenDatabase(benchmark::State& state)
{
    const kdbx::KdbxWriteSettings settings;
    kdbx::KdfSettings kdf;
    kdf.kind = kdbx::KdfKind::Argon2id;
    kdf.iterations = settings.argon2Iterations;
    kdf.memory = settings.argon2Memory;
    kdf.parallelism = settings.argon2Lanes;
    kdf.version = 0x13;
    kdf.seed.assign(32, 7);
    const SecureBytes key = kdbx::compositeKey(SecureBytes::copyOf(Password), std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(kdbx::transformedKey(kdf, key).size());
}

// The streaming parsers at hand, on the XML of either import held in
// memory, each reading every element and every piece of text, nothing
// kept: what any reader built on them pays at least.
const std::string& xmlOf(int which)
{
    return which == 0 ? fixture().exportText : fixture().databaseXml;
}

void BM_Parse_QtStreamReader(benchmark::State& state)
{
    const std::string& xml = xmlOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
        std::size_t text = 0;
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::Characters)
                text += static_cast<std::size_t>(reader.text().size());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

void BM_Parse_Expat(benchmark::State& state)
{
    const std::string& xml = xmlOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t text = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &text);
        XML_SetElementHandler(
            parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int length) {
            *static_cast<std::size_t*>(data) += static_cast<std::size_t>(length);
        });
        if (XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_ERROR)
            state.SkipWithError("expat refused the XML");
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

void BM_Parse_Libxml2Reader(benchmark::State& state)
{
    const std::string& xml = xmlOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, 0);
        std::size_t text = 0;
        while (xmlTextReaderRead(reader) == 1)
            if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_TEXT)
                text += static_cast<std::size_t>(xmlStrlen(xmlTextReaderConstValue(reader)));
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

// What the import itself does with the same XML: expat, and the records
// mapped and kept.
void BM_Parse_ImportReader(benchmark::State& state)
{
    const std::string& xml = fixture().exportText;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseImport(xml).records.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

} // namespace

BENCHMARK(BM_ReadKeePassXcDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_KdfDecryptInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_KdfOfKeePassXcDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeePassXcReadsTheSameFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_WriteDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_WriteFsyncOfTheDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_KdfOfWrittenDatabase)->Unit(benchmark::kMillisecond);
// 0: the KeePass 2 XML export; 1: the XML inside the database.
BENCHMARK(BM_Parse_QtStreamReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Expat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Libxml2Reader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_ImportReader)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
