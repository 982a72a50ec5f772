// SPDX-License-Identifier: GPL-3.0-or-later
// The unlocked window painted: the real main window over a real register,
// offscreen, beside a floor measured in the same run: a bare window of the
// same controls (the same table, built by the same builder, nothing behind
// them) plus the read and decryption of the same file.
#include <map>
#include <memory>
#include <optional>

#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "about/store_file.h"
#include "main_window/main_window.h"
#include "main_window/main_window_layout.h"
#include "main_window/navigation_bar.h"
#include "main_window/site_grid.h"
#include "platform/file_io.h"
#include "platform/widgets/qt_secret_clipboard.h"
#include "register_tool/generated_sites.h"
#include "site_register/sealed_register.h"
#include "support/scripted_message_box.h"
#include "support/stand_ins.h"

using namespace karvel;

namespace {

// One sealed register per record count, made with the lowest key-derivation limits so building it
// is quick; the master key is kept so every open can unlock without deriving it again.
struct RegisterFile {
    QTemporaryDir dir;
    std::filesystem::path path;
    std::optional<MasterKey> key;

    explicit RegisterFile(std::int64_t records)
    {
        // The register lives in a subfolder of the temporary directory, which is removed with this
        // object.
        path = std::filesystem::path(dir.path().toStdString()) / "karvel1" / "site.mdb";
        auto reg = SiteRegister::create(path, SecureBytes::copyOf("bench"),
                                        KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN));
        const auto sites = register_tool::generatedSites(static_cast<std::size_t>(records));
        reg.addMany(sites);
        // `reg` is destroyed at the end of the constructor; this copy of its key is what the
        // benchmarks unlock with.
        key.emplace(reg.key().copy());
    }
};

// Builds a file the first time a record count is asked for, which happens before any timed loop,
// and hands back the same one afterwards; the heap object keeps the returned reference valid for
// the whole run.
RegisterFile& fileOf(std::int64_t records)
{
    static std::map<std::int64_t, std::unique_ptr<RegisterFile>> files;
    auto& slot = files[records];
    if (!slot)
        slot = std::make_unique<RegisterFile>(records);
    return *slot;
}

// What the window reaches of the platform, answering nothing: none of it
// is used while the window opens.
struct Services {
    testing::ScriptedMessageBox messages;
    testing::RecordingProgram program;
    testing::RecordingOpener browser;
    backup::ZipArchiver zip;
    testing::FolderMedium medium;
    testing::ScriptedBackupPassword backupPassword;
    testing::InlineWork work;
    about::StoreInMemory store{about::StoreFile{}};
    testing::RecordingStarter programs;
    // `about` and `backup` hold references to members declared above them; members are initialised
    // in declaration order, so those must stay declared first.
    about::AboutBox about{about::AboutServices{messages, store, programs, program}};
    backup::BackupCommands backup{backup::BackupServices{zip, medium, messages, backupPassword, work}};
    platform::QtSecretClipboard clipboard;
    testing::ScriptedPasswords passwords;
    testing::ScriptedFiles files;
    testing::ScriptedDatabaseKeys databaseKeys;
};

// Times an unlock with the stored key, the main window's construction and its first paint; the
// teardown of each iteration is left out.
void BM_OpenWindow(benchmark::State& state)
{
    RegisterFile& file = fileOf(state.range(0));
    Services services;
    for (auto _ : state) {
        // A fresh copy of the key goes to each unlock, so `file.key` stays as it is for the next
        // iteration.
        auto reg = std::make_unique<SiteRegister>(LockedRegister::read(file.path).unlock(file.key->copy()));
        auto form = std::make_unique<main_window::MainWindow>(
            *reg, main_window::MainWindowServices{
                      services.messages, services.program, services.browser, services.backup, services.about,
                      services.clipboard, services.passwords, services.work, services.files, services.databaseKeys});
        form->showAtStart();
        // `grab()` renders the window into a pixmap, which forces the offscreen paint that is
        // being measured.
        benchmark::DoNotOptimize(form->grab());
        state.PauseTiming();
        // The window is reset before the register because it was built over `*reg`.
        form.reset();
        reg.reset();
        state.ResumeTiming();
    }
}

// The floor for BM_OpenWindow: the same file read and decrypted, plus a window with the same
// controls and no register behind them.
void BM_OpenWindowFloor_BareWindowAndReadAndDecrypt(benchmark::State& state)
{
    RegisterFile& file = fileOf(state.range(0));
    for (auto _ : state) {
        const auto bytes = platform::readWholeFile(file.path);
        DatabaseImage image = unsealRegister(bytes, *file.key, file.path);
        benchmark::DoNotOptimize(image.data());
        auto bare = std::make_unique<QWidget>(nullptr, Qt::Tool);
        bare->setFont(platform::makeFont({}));
        bare->setFixedSize(315, 323);
        // The factory makes a NavigationBar for rows of that kind and a SiteGrid for any other row
        // it is handed.
        platform::buildForm<main_window::MainWindowControls>(
            bare.get(), main_window::mainWindowTable(),
            [](const platform::ControlRow& row, QWidget* parent) -> QWidget* {
                if (row.kind == platform::ControlKind::NavigationBar)
                    return new main_window::NavigationBar(QString::fromUtf8(row.text), parent);
                return new main_window::SiteGrid(parent);
            });
        bare->show();
        benchmark::DoNotOptimize(bare->grab());
        state.PauseTiming();
        bare.reset();
        state.ResumeTiming();
    }
}

// A record whose notes are 1 MiB without a space (a pasted key, a base64
// blob), reached and painted, beside the floor: a record with a line of
// notes, reached and painted alike. A frame is 16 ms.
struct LongNotesWindow {
    QTemporaryDir dir;
    std::optional<SiteRegister> reg;
    Services services;
    std::unique_ptr<main_window::MainWindow> form;

    // The window is built and painted once here, outside the timed loops, so each iteration costs
    // only the move to a record and its paint.
    LongNotesWindow()
    {
        const auto path = std::filesystem::path(dir.path().toStdString()) / "karvel1" / "site.mdb";
        reg.emplace(SiteRegister::create(path, SecureBytes::copyOf("bench"),
                                         KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN)));
        // 1 MiB of 'A' with a lowercase letter every seventh byte: 'a' at 0, 'h' at 7, 'o' at 14,
        // and never a space.
        std::string blob(std::size_t{1} << 20, 'A');
        for (std::size_t i = 0; i < blob.size(); i += 7)
            blob[i] = static_cast<char>('a' + i % 26);
        // The benchmarks below reach rows 1 and 2 of this table.
        reg->addMany(std::vector<SiteRecord>{{"a", "", "", "", "une ligne de notes"},
                                             {"b", "", "", "", "une autre ligne de notes"},
                                             {"blob", "", "", "", blob}});
        form = std::make_unique<main_window::MainWindow>(
            *reg, main_window::MainWindowServices{
                      services.messages, services.program, services.browser, services.backup, services.about,
                      services.clipboard, services.passwords, services.work, services.files, services.databaseKeys});
        form->showAtStart();
        benchmark::DoNotOptimize(form->grab());
    }
    // Reaches the record at `row` from the first, and paints the window.
    void reach(std::size_t row)
    {
        // Going to the first record before each bookmark makes every iteration a real move, not a
        // stay on the record already shown.
        form->recordSource().MoveFirst();
        form->recordSource().setBookmark(reg->table().bookmarkAt(row));
        benchmark::DoNotOptimize(form->grab());
    }
};

void BM_ShowRecord_NotesOf1MiB(benchmark::State& state)
{
    LongNotesWindow window;
    for (auto _ : state)
        window.reach(2);
}

void BM_ShowRecordFloor_ALineOfNotes(benchmark::State& state)
{
    LongNotesWindow window;
    for (auto _ : state)
        window.reach(1);
}

} // namespace

BENCHMARK(BM_ShowRecord_NotesOf1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowRecordFloor_ALineOfNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWindow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWindowFloor_BareWindowAndReadAndDecrypt)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this must come first; a
    // platform the caller has already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Fusion is set so the painted widgets use the same style whatever desktop the benchmark runs
    // on.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // QApplication has already taken its own options out of argc and argv; the benchmark library
    // then reads its flags from what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
