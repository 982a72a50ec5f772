// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <set>

#include <sys/mount.h>
#include <sys/stat.h>

#include <QString>

#include <gtest/gtest.h>

#include "backup/archiver.h"
#include "platform/file_io.h"
#include "site_register/record_source.h"
#include "site_register/register_error.h"
#include "support/register_fixture.h"
#include "support/scripted_message_box.h"
#include "support/stand_ins.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

using Bytes = std::vector<unsigned char>;

// A medium of 64 KiB (a file system of its own, which only root can mount),
// filled to its last bytes.
class FullMedium {
public:
    // Mounting needs privileges; on failure mounted_ stays false and nothing is written.
    explicit FullMedium(const std::filesystem::path& folder)
        : folder_(folder)
    {
        // A tmpfs with a size of 64k is mounted over the folder, which hides the folder's contents
        // while it is mounted.
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_)
            return;
        std::FILE* filler = std::fopen((folder / "filler").c_str(), "wb");
        const std::vector<char> block(512, 'f');
        // Writes 512-byte blocks and flushes each one, so that a lack of space shows on that
        // block; the loop stops at the first short write or failed flush.
        while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0)
            ;
        if (filler)
            std::fclose(filler);
    }
    // Unmounts only what this object mounted; the filler file goes with the tmpfs.
    ~FullMedium()
    {
        if (mounted_)
            ::umount(folder_.c_str());
    }
    // Not copyable, so the unmount runs only once.
    FullMedium(const FullMedium&) = delete;
    FullMedium& operator=(const FullMedium&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// The two commands over a record source whose fields are a stand-in.
class BackupCommandsTest : public ::testing::Test {
public:
    // Order matters: file is set before the register is built on it, the record source is built
    // over the register with the fake fields, and the medium folder is created last.
    void start(int records)
    {
        file = folder.path("karvel1/site.mdb");
        reg.emplace(numberedRegister(file, records));
        source.emplace(*reg, fields);
        medium.folder = folder.path("medium");
        std::filesystem::create_directory(*medium.folder);
    }
    void sauvegarde() { backup.onBackup(*source); }
    // A good archive of the register, written somewhere else than the medium.
    void sauvegardeTo(const std::filesystem::path& elsewhere)
    {
        // Packs the register file straight into an archive at another path, without going through
        // the commands, the medium or any message.
        backup::ZipArchiver packer;
        packer.InputPath(file);
        packer.OutputPath(elsewhere);
        packer.Pack();
    }
    void restitution() { backup.onRestore(*source); }
    // The archive that both commands use, site.pat at the top of the medium folder.
    std::filesystem::path archive() const { return *medium.folder / "site.pat"; }
    Bytes registerBytes() const { return platform::readWholeFile(file); }
    std::vector<std::string> namesOnDisk() const { return siteNamesIn(file, "pw"); }
    std::string shownSite() const { return fields.shown.site; }
    // A new record typed and saved, as New, typing and Save do.
    void addRecord(const char* name)
    {
        // AddNew, a typed value, then MoveLast: moving off the new record is what saves it, as the
        // later counts of names on disk show.
        source->AddNew();
        fields.typedValues.site = name;
        source->MoveLast();
    }
    // The messages after the first one (the "insert your disk" box).
    std::vector<QString> followUps() const
    {
        std::vector<QString> prompts;
        // Index 0 is skipped because the insert-disk box always comes first; the failure cases
        // expect exactly one message after it.
        for (std::size_t i = 1; i < messages.asked.size(); ++i)
            prompts.push_back(messages.asked[i].prompt);
        return prompts;
    }

    TempFolder folder;
    std::filesystem::path file;
    ScriptedMessageBox messages;
    backup::ZipArchiver zip;
    FolderMedium medium;
    ScriptedBackupPassword backupPassword;
    InlineWork work;
    // backup is built from the services declared above it, so they must stay declared before it to
    // exist when it is constructed.
    backup::BackupCommands backup{backup::BackupServices{zip, medium, messages, backupPassword, work}};
    FakeFields fields;
    std::optional<SiteRegister> reg;
    std::optional<RecordSource> source;
    // Declared last, so it is destroyed first, and the tmpfs is unmounted before the temporary
    // folder is removed.
    std::optional<FullMedium> fullMedium;
};

TEST_F(BackupCommandsTest, BackupThenRestoreGivesBackTheRegisterAsItWas)
{
    start(3);
    sauvegarde();
    // A successful backup shows only the insert-disk box, with the Information code and this
    // title.
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].prompt, QStringLiteral("Insérez votre disquette de sauvegarde dans le lecteur "));
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Information);
    EXPECT_EQ(messages.asked[0].title, QStringLiteral("Sauvegarde de la base de données..."));
    const Bytes atBackup = registerBytes();

    addRecord("after the backup");
    source->MoveLast();
    EXPECT_EQ(namesOnDisk().size(), 4u);

    const Bytes beforeRestore = registerBytes();
    messages.asked.clear();
    restitution();
    ASSERT_EQ(messages.asked.size(), 2u) << "the first box, and where the register replaced is kept";
    EXPECT_EQ(messages.asked[0].prompt,
              QStringLiteral("Insérez une disquette dans le lecteur pour restituer vos données "));
    EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Information);
    EXPECT_EQ(messages.asked[0].title, QStringLiteral("Restauration de la base de données..."));
    EXPECT_EQ(messages.asked[1].code, platform::MsgBox::Information);
    EXPECT_TRUE(messages.asked[1].prompt.startsWith(QStringLiteral("La sauvegarde a été restituée.")));
    // The last line of the restore message is the path of the copy of the register that the
    // restore replaced.
    const QString kept = messages.asked[1].prompt.section(QLatin1Char('\n'), -1);
    ASSERT_TRUE(kept.contains(QStringLiteral("site.mdb.avant-restitution-"))) << kept.toStdString();
    const std::filesystem::path copy = kept.toStdString();
    EXPECT_EQ(platform::readWholeFile(copy), beforeRestore) << "what was typed since the backup is kept";
    // The copy may be read and written by its owner only.
    EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(registerBytes(), atBackup);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1", "r2"}));
    // After a restore the first record is shown and the record count matches the restored
    // register.
    EXPECT_EQ(shownSite(), "r0");
    EXPECT_EQ(source->recordCount(), 3u);
    // The register goes on being written after a restore.
    addRecord("after the restore");
    EXPECT_EQ(namesOnDisk().back(), "after the restore");
}

TEST_F(BackupCommandsTest, TheLastThreeRegistersReplacedByARestoreAreKept)
{
    start(1);
    sauvegarde();
    // Each of the five rounds types a record and restores, so every round replaces a register that
    // differs from the others by its last name.
    for (int i = 0; i < 5; ++i) {
        addRecord(numbered("typed ", i).c_str());
        restitution();
    }
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("site.mdb.avant-restitution-"))
            copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 3u);
    std::set<std::string> typed;
    for (const auto& copy : copies)
        typed.insert(siteNamesIn(copy, "pw").back());
    EXPECT_EQ(typed, (std::set<std::string>{"typed 2", "typed 3", "typed 4"})) << "the newest three";
}

TEST_F(BackupCommandsTest, TwoBackupsThenARestoreBringTheSecond)
{
    start(1);
    sauvegarde();
    addRecord("second");
    sauvegarde();
    // The bytes as of the second backup, which a later restore must bring back exactly.
    const Bytes second = registerBytes();
    addRecord("third");
    restitution();
    EXPECT_EQ(registerBytes(), second);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "second"}));
}

TEST_F(BackupCommandsTest, ABackupWhileTypingHoldsTheRegisterWithoutTheEntry)
{
    start(2);
    // A record is left in progress: AddNew with a typed value and no move, so it is not saved.
    source->AddNew();
    fields.typedValues.site = "being typed";
    const int shows = fields.shows;
    sauvegarde();
    // The backup must not redraw the fields, so the count of shows and the typed value are
    // unchanged.
    EXPECT_EQ(fields.shows, shows) << "the fields are left as they were";
    EXPECT_EQ(fields.typedValues.site, "being typed");
    // MoveLast after the backup saves the record, giving three on disk; the restore then brings
    // back the two that were saved before.
    source->MoveLast();
    EXPECT_EQ(namesOnDisk().size(), 3u);
    restitution();
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1"}));
}

// One failure case: arrange sets the fault up, backup picks the command to run, and said is text
// that the single follow-up message must contain.
struct Failure {
    const char* name;
    std::function<void(BackupCommandsTest&)> arrange;
    bool backup; // the backup command, else the restore
    const char* said;
};

class BackupFailures : public BackupCommandsTest, public ::testing::WithParamInterface<Failure> {};

// Writes the given bytes to other.mdb and packs that file as site.pat on the medium; the bytes
// need not be a register.
void makeArchiveOf(BackupCommandsTest& t, const Bytes& content)
{
    // A genuine archive holding the given bytes as the register.
    const auto source = t.folder.path("other.mdb");
    platform::writeFileAtomically(source, content);
    backup::ZipArchiver zip;
    zip.InputPath(source);
    zip.OutputPath(t.medium.folder.value() / "site.pat");
    zip.Pack();
}

// On the medium, the archive of a register sealed under "autre"; the backup
// password box answers as scripted.
void archiveUnderAnotherPassword(BackupCommandsTest& t, std::deque<std::optional<std::string>> answers)
{
    // A second register, sealed under "autre", whose file bytes become the archive; the answers
    // feed the backup password box.
    const auto other = t.folder.path("other/site.mdb");
    SiteRegister::create(other, password("autre"), fastKdf());
    makeArchiveOf(t, platform::readWholeFile(other));
    t.backupPassword.answers = std::move(answers);
}

void PrintTo(const Failure& f, std::ostream* out)
{
    *out << f.name;
}

// Each entry is one instance of the parameterised test below, named by its first field.
const Failure failures[] = {
    {"BackupWithNoMedium", [](BackupCommandsTest& t) { t.medium.folder.reset(); }, true, "Aucun support amovible"},
    {"RestoreWithNoMedium", [](BackupCommandsTest& t) { t.medium.folder.reset(); }, false, "Aucun support amovible"},
    {"RestoreWithNoArchive", [](BackupCommandsTest&) {}, false, "ne contient pas de sauvegarde"},
    {"BackupOntoAFolderNamedLikeTheArchive",
     [](BackupCommandsTest& t) { std::filesystem::create_directory(t.archive()); }, true,
     "n'est pas un fichier ordinaire"},
    {"BackupOntoAPipe", [](BackupCommandsTest& t) { ::mkfifo(t.archive().c_str(), 0600); }, true,
     "n'est pas un fichier ordinaire"},
    {"RestoreFromAPipeNobodyWritesTo", [](BackupCommandsTest& t) { ::mkfifo(t.archive().c_str(), 0600); }, false,
     "n'est pas un fichier ordinaire"},
    {"RestoreThroughALink",
     [](BackupCommandsTest& t) {
         const auto elsewhere = t.folder.path("elsewhere.pat");
         // The archive path on the medium is a link to an archive made elsewhere, so a good
         // archive sits behind it.
         std::filesystem::create_symlink(elsewhere, t.archive());
         t.sauvegardeTo(elsewhere);
     },
     false, "n'est pas un fichier ordinaire"},
    {"BackupOnAFullMedium",
     [](BackupCommandsTest& t) {
         // Mounts the full tmpfs over the medium folder; GTEST_SKIP inside this lambda only
         // returns from the lambda, so the test checks IsSkipped afterwards.
         t.fullMedium.emplace(*t.medium.folder);
         if (!t.fullMedium->mounted())
             GTEST_SKIP() << "mounting a small file system needs root";
     },
     true, "Le support est plein"},
    {"BackupOnAMediumThatCannotBeWritten",
     [](BackupCommandsTest& t) {
         auto& f = t;
         std::filesystem::remove(*f.medium.folder);
         platform::writeFileAtomically(*f.medium.folder, {}); // not a folder: nothing can be written there
     },
     true, "n'a pas pu être écrite"},
    {"BackupOfAMissingRegister",
     [](BackupCommandsTest& t) {
         auto& f = t;
         // The register is moved aside; the test moves it back before comparing its bytes.
         std::filesystem::rename(f.file, f.folder.path("aside.mdb"));
     },
     true, "introuvable"},
    {"RestoreOfADamagedArchive",
     [](BackupCommandsTest& t) {
         // The four bytes that open a zip entry, followed by garbage, so the file looks like an
         // archive but cannot be read.
         const Bytes damaged = {'P', 'K', 3, 4, 9, 9, 9};
         platform::writeFileAtomically(t.archive(), damaged);
     },
     false, "endommagée"},
    {"RestoreOfAnArchiveThatHoldsNoRegister",
     [](BackupCommandsTest& t) {
         makeArchiveOf(t, {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'g'});
     },
     false, "ne contient pas un registre KARVEL valide"},
    {"RestoreUnderAnotherPasswordWithoutTheMemoryForItsKey",
     [](BackupCommandsTest& t) {
         archiveUnderAnotherPassword(t, {"autre"});
         // The right password is given, but the work reports a lack of memory while the key is
         // derived.
         t.work.outOfMemory = true;
     },
     false, "pas assez de mémoire pour ouvrir cette sauvegarde"},
    {"RestoreUnderAnotherPasswordWhoseCheckIsCancelled",
     [](BackupCommandsTest& t) {
         archiveUnderAnotherPassword(t, {"autre"});
         t.work.cancel = true;
     },
     false, "Restitution annulée"},
    {"RestoreUnderAnotherPasswordCancelled",
     [](BackupCommandsTest& t) {
         // A wrong password, then Cancel at the second question.
         archiveUnderAnotherPassword(t, {"faux", std::nullopt});
     },
     false, "Restitution annulée"},
};

TEST_P(BackupFailures, AreSaidAndLeaveTheRegisterByteIdentical)
{
    const Failure& f = GetParam();
    start(2);
    const Bytes before = registerBytes();
    f.arrange(*this);
    if (IsSkipped())
        return;
    // Only the missing-register case leaves no file here; the test remembers it so that the file
    // can be put back before the bytes are compared.
    const bool registerAside = !std::filesystem::exists(file);
    if (f.backup)
        sauvegarde();
    else
        restitution();
    const auto said = followUps();
    // Every failure gives exactly one message after the insert-disk box.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].contains(QString::fromUtf8(f.said))) << said[0].toStdString();
    if (registerAside)
        std::filesystem::rename(folder.path("aside.mdb"), file);
    EXPECT_EQ(registerBytes(), before);
    EXPECT_EQ(shownSite(), "r0");
    EXPECT_EQ(source->recordCount(), 2u);
    // Only the register and its lock may remain in the folder: no temporary or copy is left by the
    // failed command.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_TRUE(entry.path() == file || entry.path() == file.string() + ".lock")
            << "nothing left beside the register and its lock: " << entry.path();
}

// Cases are named by their name field, so each instance reads as its failure.
INSTANTIATE_TEST_SUITE_P(Backup, BackupFailures, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupCommandsTest, ABackupOverALinkReplacesTheLinkAndLeavesItsTargetAlone)
{
    start(2);
    // A file outside the medium, with a link to it placed at the archive's path.
    const auto victim = folder.path("victim.txt");
    platform::writeFileAtomically(victim, Bytes{'m', 'i', 'n', 'e'});
    std::filesystem::create_symlink(victim, archive());
    sauvegarde();
    EXPECT_EQ(followUps().size(), 0u) << "the backup is made";
    EXPECT_EQ(platform::readWholeFile(victim), (Bytes{'m', 'i', 'n', 'e'}));
    // The backup puts a regular file where the link was, and the file the link pointed to keeps
    // its bytes.
    EXPECT_FALSE(std::filesystem::is_symlink(archive()));
    addRecord("after");
    restitution();
    // The restore reads the new archive, which holds the two records saved at the backup.
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "r1"})) << "the archive on the medium is the backup";
}

TEST_F(BackupCommandsTest, ABackupUnderAnotherPasswordAsksForItAndKeepsIt)
{
    start(1);
    const auto other = folder.path("other/site.mdb");
    {
        auto reg = SiteRegister::create(other, password("autre"), fastKdf());
        reg.add(site("from elsewhere"));
    }
    backup::ZipArchiver packer;
    packer.InputPath(other);
    packer.OutputPath(archive());
    packer.Pack();

    backupPassword.answers = {"faux", "autre"};
    restitution();
    // The first question is asked as the first try (false) and the second after a wrong password
    // (true).
    EXPECT_EQ(backupPassword.asked, (std::vector<bool>{false, true}));
    EXPECT_EQ(shownSite(), "from elsewhere");
    const auto said = followUps();
    ASSERT_EQ(said.size(), 1u);
    // The one message after the insert-disk box says the restored register keeps its own master
    // password.
    EXPECT_TRUE(said[0].contains(QStringLiteral("propre mot de passe maître")));

    // Saved from now on under the restored register's own password.
    addRecord("added");
    // Records saved after the restore go under "autre", and the fixture's old password "pw" no
    // longer opens the file.
    const auto reopened = LockedRegister::read(file).unlock(password("autre"));
    EXPECT_EQ(reopened.table().count(), 2u);
    EXPECT_THROW(LockedRegister::read(file).unlock(password("pw")), WrongPassword);
}

} // namespace
