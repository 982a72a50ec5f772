// SPDX-License-Identifier: GPL-3.0-or-later
// "Importer..." of a KeePass database: recognised by its signature, opened
// with the key its box gives, then imported as an export is.
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include <QTest>

#include "main_window_fixture.h"
#include "site_register/kdbx_header.h"
#include "support/kdbx_writer.h"

using namespace karvel;
using namespace karvel::testing;
using Answer = ScriptedDatabaseKeys::Answer;

namespace {

const std::filesystem::path Fixtures = KARVEL_TEST_KDBX_DIR;

// An entry, with what references its attachments.
std::string entry(const std::string& title, const std::string& password, const std::string& binaries = {})
{
    return "<Entry><String><Key>Title</Key><Value>" + title + "</Value></String><String><Key>URL</Key><Value>https://"
           + title + ".example.org</Value></String><String><Key>UserName</Key><Value>moi</Value></String>"
           + "<String><Key>Password</Key><Value Protected=\"True\">[[" + password + "]]</Value></String>" + binaries
           + "</Entry>";
}

std::string databaseXml(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeePassFile><Meta/><Root><Group>"
           "<UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>"
           + entries + "</Group></Root></KeePassFile>";
}

// Counts the saves of the register: each puts a new file under its name.
class SaveCounter {
public:
    // Watches the folder for IN_MOVED_TO rather than the file itself, because each save puts a new
    // file under the name and a watch on the old inode would miss it. IN_NONBLOCK lets saves()
    // drain the queue without waiting.
    explicit SaveCounter(const std::filesystem::path& file)
        : name_(file.filename().string())
        , fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_TO);
    }
    // Closing the descriptor drops its watch. Copies are deleted so that only one owner ever
    // closes it.
    ~SaveCounter() { ::close(fd_); }
    SaveCounter(const SaveCounter&) = delete;
    SaveCounter& operator=(const SaveCounter&) = delete;

    // Reads until read() returns nothing more; on this non-blocking descriptor that is -1 once the
    // queue is empty. Only events naming the register's file are added to a running total, so
    // calling it twice counts each save once.
    int saves()
    {
        // Aligned as inotify_event so that the casts below read properly aligned headers. The
        // outer loop reads again while events remain.
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (ssize_t read = 0; (read = ::read(fd_, buffer.data(), buffer.size())) > 0;)
            for (ssize_t at = 0; at < read;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // Events for other files in the folder, such as the databases the tests write,
                // carry other names and are skipped. A len of 0 means the event carries no name.
                if (event->len > 0 && name_ == event->name)
                    ++saves_;
                // Each record is a fixed header followed by len bytes of NUL-padded name: with a
                // 16-byte header and len 16, the next event starts 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return saves_;
    }

private:
    std::string name_;
    int fd_;
    int saves_ = 0;
};

class DatabaseImportWindowTest : public MainWindowTest {
public:
    void start()
    {
        // The tests below count on one row before any import: four once three records are
        // imported, and still one after a cancel.
        open(1);
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
    }
    // Queues the file box's answer and the "Importer..." choice before the right-click, because
    // the click raises the menu and the file box at once and they take what was queued; the click
    // lands 4 pixels above the bottom edge, at mid-width.
    void importFile(const std::filesystem::path& database)
    {
        files.toOpen = database;
        chooseFromNextMenu(QStringLiteral("Importer..."));
        rightClick(form.get(), QPoint(form->width() / 2, form->height() - 4));
    }
    // Writes into the test's folder with the platform's atomic write and returns the full path.
    // Databases, key files and fixture copies all go through it.
    std::filesystem::path write(const std::string& name, const Bytes& bytes)
    {
        platform::writeFileAtomically(folder.path(name), bytes);
        return folder.path(name);
    }
    // Imports work on a copy in the test's folder under the given name, so the fixture directory
    // is only ever read.
    std::filesystem::path copyFixture(const char* name, const std::string& as)
    {
        return write(as, platform::readWholeFile(Fixtures / name));
    }
    // Visits every record of the register. If several share the site, the last one visited wins,
    // and an empty string means none matched.
    std::string passwordOf(const std::string& site) const
    {
        std::string found;
        reg->table().visitRecords([&](const SiteRecord& r) {
            if (r.site == site)
                found = r.Passe;
        });
        return found;
    }
    // Counts the rows of the list's model, so it reflects what the window shows rather than what
    // is on disk.
    int rows() const { return ui().siteList->model()->rowCount(); }
    // True once any message box asked so far had the text anywhere in its prompt.
    bool said(const char* text) const
    {
        return std::ranges::any_of(messages.asked,
                                   [text](const auto& box) { return box.prompt.contains(QString::fromUtf8(text)); });
    }
};

TEST_F(DatabaseImportWindowTest, ADatabaseFoundByItsSignatureIsImportedWithItsPasswordInOneSave)
{
    start();
    // Two attachments that the entry below references by index through Ref 0 and 1. The summary
    // must report them as not imported.
    Kdbx4Options options;
    options.attachments = {"%PDF-1.4 relevé", "photo"};
    // Not named .kdbx: the signature tells.
    const auto database = write(
        "coffre.dat", writeKdbx4(options, databaseXml(entry("banque", "s3cret",
                                                            "<Binary><Key>relevé.pdf</Key><Value Ref=\"0\"/></Binary>"
                                                            "<Binary><Key>photo.jpg</Key><Value Ref=\"1\"/></Binary>")
                                                      + entry("forum", "f0rum") + entry("courrier", "c0urrier"))));
    // The single key answer is a password with no key file; the Answer's two parts are the
    // password and the key file, as the cases below use them.
    databaseKeys.answers = {Answer{"mot de passe", std::nullopt}};
    // One Yes accepts the summary box. The second box, the count, follows it.
    messages.answers = {platform::MsgBoxAnswer::Yes};
    // Built before the import so only the saves the import causes are counted. Expecting 1 shows
    // the three records reach disk in one save, not one per record.
    SaveCounter counter(file);
    importFile(database);

    ASSERT_EQ(databaseKeys.asked.size(), 1u);
    EXPECT_EQ(databaseKeys.asked[0].database, database);
    EXPECT_TRUE(databaseKeys.asked[0].refused.isEmpty());
    ASSERT_EQ(messages.asked.size(), 2u);
    const QString& summary = messages.asked[0].prompt;
    EXPECT_TRUE(summary.contains(QStringLiteral("La base"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("(KeePass 2 (KDBX)) contient 3 enregistrements, dont 0")));
    EXPECT_TRUE(summary.contains(QStringLiteral("2 pièces jointes non importées"))) << summary.toStdString();
    EXPECT_TRUE(messages.asked[1].prompt.contains(QStringLiteral("3 enregistrements importés.")));
    // The three busy-box steps, in this order: reading the file, opening the database, adding the
    // records.
    EXPECT_EQ(work.said, (std::vector<QString>{QStringLiteral("Lecture du fichier à importer..."),
                                               QStringLiteral("Ouverture de la base KeePass..."),
                                               QStringLiteral("Importation de 3 enregistrements...")}))
        << "the derivation and the decryption off the window's thread, under the busy box";
    EXPECT_EQ(rows(), 4) << "the list shows them";
    // "r0" is the record already in the register. The imported ones follow in the database's
    // order.
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "banque", "forum", "courrier"}));
    EXPECT_EQ(passwordOf("banque"), "s3cret") << "the protected value unmasked";
    EXPECT_EQ(counter.saves(), 1);
}

// A password, a key file, both, an empty password: each a key of its own,
// as KeePass makes them; version 3.1 and 4.
TEST_F(DatabaseImportWindowTest, EachKindOfKeyOpensItsDatabase)
{
    start();
    // Thirty-two bytes written as the key file of the key-file-only case below.
    const Bytes rawKey(32, 0x4B);
    write("brut.key", rawKey);
    Kdbx4Options keyFileOnly;
    keyFileOnly.keyFileOnly = rawKey;
    Kdbx4Options emptyPassword;
    // An empty password, which the key treats as a part of its own and not as no password.
    emptyPassword.password = "";
    const struct {
        const char* what;
        std::filesystem::path database;
        Answer key;
        int records;
    } cases[] = {
        {"a password and a key file", copyFixture("kxc-KeyFileProtected.kdbx", "a.kdbx"),
         Answer{"a", Fixtures / "kxc-KeyFileProtected.key"}, 2},
        {"a key file alone", write("b.kdbx", writeKdbx4(keyFileOnly, databaseXml(entry("clé seule", "k")))),
         Answer{std::nullopt, folder.path("brut.key")}, 1},
        {"an empty password", write("c.kdbx", writeKdbx4(emptyPassword, databaseXml(entry("vide", "v")))),
         Answer{"", std::nullopt}, 1},
        {"a password, version 3.1", copyFixture("kxc-Format300.kdbx", "d.kdbx"), Answer{"a", std::nullopt}, 1},
    };
    // The register keeps what earlier cases imported, so the expected count grows by each case's
    // records: from one row it goes to 3, 4, 5, then 6.
    int expected = rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh scripts, because the boxes take their answers from the front
        // of these queues in order.
        messages.asked.clear();
        messages.answers = {platform::MsgBoxAnswer::Yes};
        databaseKeys.asked.clear();
        databaseKeys.answers = {c.key};
        importFile(c.database);
        // Only one answer is queued, so a second ask would mean the first key was refused.
        EXPECT_EQ(databaseKeys.asked.size(), 1u) << "asked once: the key opened it";
        ASSERT_FALSE(messages.asked.empty());
        EXPECT_TRUE(messages.asked.back().prompt.contains(QStringLiteral("importé")))
            << messages.asked.back().prompt.toStdString();
        expected += c.records;
        EXPECT_EQ(rows(), expected);
    }
}

// A wrong password, a key file that cannot be read, one that fails its own
// check: each said in the box, which asks again with the key file chosen,
// until the right key.
TEST_F(DatabaseImportWindowTest, AWrongKeyIsSaidInTheBoxAndAskedAgain)
{
    start();
    const auto database = write("coffre.kdbx", writeKdbx4({}, databaseXml(entry("banque", "s3cret"))));
    // The whole fixture key file is read into a string so that one marker in it can be altered
    // before it is written back as a new file.
    std::ifstream in(Fixtures / "kxc-FileKeyXmlV2.keyx", std::ios::binary);
    std::string keyx((std::istreambuf_iterator<char>(in)), {});
    keyx.replace(keyx.find("A7007945"), 8, "B7007945"); // its hash no longer matches
    const auto damagedKey = write("abîmée.keyx", Bytes(keyx.begin(), keyx.end()));
    // Never written, so reading it fails as not found.
    const auto missingKey = folder.path("absente.key");
    // Each refusal is reported in the next ask's refused text: asked[1] says why the wrong
    // password failed, asked[2] why the missing file failed, asked[3] why the damaged file failed.
    // The fourth answer opens the base.
    databaseKeys.answers = {Answer{"faux", std::nullopt}, Answer{"mot de passe", missingKey},
                            Answer{std::nullopt, damagedKey}, Answer{"mot de passe", std::nullopt}};
    messages.answers = {platform::MsgBoxAnswer::Yes};
    // A snapshot of the register file, to show that the import did write it in the end.
    const auto before = platform::readWholeFile(file);
    importFile(database);

    ASSERT_EQ(databaseKeys.asked.size(), 4u);
    const auto& asked = databaseKeys.asked;
    EXPECT_TRUE(asked[1].refused.contains(QStringLiteral("Ce mot de passe n'ouvre pas la base")))
        << asked[1].refused.toStdString();
    EXPECT_TRUE(asked[2].refused.contains(QStringLiteral("absente.key")));
    EXPECT_TRUE(
        asked[2].refused.contains(QStringLiteral("ne peut pas être lu : le fichier ou son dossier est introuvable")))
        << asked[2].refused.toStdString();
    EXPECT_EQ(asked[2].keyFile, missingKey) << "the key file chosen is offered again";
    // The answer before asked[2] had a password, so noPassword stays false. The answer before
    // asked[3] was the key file alone, so it becomes true.
    EXPECT_FALSE(asked[2].noPassword);
    EXPECT_TRUE(asked[3].refused.contains(QStringLiteral("est endommagé"))) << asked[3].refused.toStdString();
    EXPECT_TRUE(asked[3].noPassword) << "and so is the choice of no password";
    EXPECT_EQ(messages.asked.size(), 2u) << "no box of failure: the summary and the count";
    EXPECT_EQ(rows(), 2);
    EXPECT_NE(platform::readWholeFile(file), before);
}

// Annuler in the key's box, or the busy box's at any step: nothing is
// written, and the user is told so.
TEST_F(DatabaseImportWindowTest, AnnulerOrACancelAtAnyStepImportsNothing)
{
    start();
    const auto database = write("coffre.kdbx", writeKdbx4({}, databaseXml(entry("banque", "s3cret"))));
    const auto before = platform::readWholeFile(file);
    // keys: the answers in order, where nullopt is Annuler in the key's box. cancels: one flag per
    // busy step, where true cancels at that step. asked: how many times the key is asked.
    const struct {
        const char* what;
        std::deque<std::optional<Answer>> keys;
        std::deque<bool> cancels;
        std::size_t asked;
    } cases[] = {
        {"Annuler in the key's box", {std::nullopt}, {}, 1},
        {"while the file is read", {Answer{"mot de passe", std::nullopt}}, {true}, 0},
        {"while the key is derived", {Answer{"mot de passe", std::nullopt}}, {false, true}, 1},
        {"after a wrong key, Annuler", {Answer{"faux", std::nullopt}, std::nullopt}, {}, 2},
        {"while the records are added", {Answer{"mot de passe", std::nullopt}}, {false, false, true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.asked.clear();
        messages.answers = {platform::MsgBoxAnswer::Yes};
        databaseKeys.asked.clear();
        databaseKeys.answers = c.keys;
        // The steps follow the busy messages of the first test: {true} cancels the read before any
        // key is asked, {false, true} cancels the derivation, {false, false, true} cancels the
        // adding.
        work.cancels = c.cancels;
        importFile(database);
        EXPECT_EQ(databaseKeys.asked.size(), c.asked);
        ASSERT_FALSE(messages.asked.empty());
        EXPECT_TRUE(
            messages.asked.back().prompt.contains(QStringLiteral("Importation annulée : rien n'a été importé.")))
            << messages.asked.back().prompt.toStdString();
        // The register on disk and in the list are both as before, whatever step was cancelled.
        EXPECT_EQ(platform::readWholeFile(file), before);
        EXPECT_EQ(rows(), 1);
    }
}

// The idle lock may come while the key's box is open: the records have
// left memory, and the import stops there, writing nothing.
TEST_F(DatabaseImportWindowTest, ALockWhileTheKeyIsAskedImportsNothing)
{
    start();
    const auto database = write("coffre.kdbx", writeKdbx4({}, databaseXml(entry("banque", "s3cret"))));
    const auto before = platform::readWholeFile(file);
    databaseKeys.answers = {Answer{"mot de passe", std::nullopt}};
    // Runs while the key's box is up, so Ctrl+L locks the window before the answer is returned.
    databaseKeys.whileAsked = [this] { QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier); };
    messages.answers = {platform::MsgBoxAnswer::Yes};
    importFile(database);
    // Stops the test here if the shortcut did not lock, since the message check below would then
    // prove nothing.
    ASSERT_TRUE(form->isLocked()) << "Ctrl+L did not lock the window";
    ASSERT_FALSE(messages.asked.empty());
    EXPECT_TRUE(messages.asked.back().prompt.contains(QStringLiteral("verrouillé entre-temps : rien n'a été importé")))
        << messages.asked.back().prompt.toStdString();
    EXPECT_EQ(platform::readWholeFile(file), before);
}

// A database that cannot be read is said for what is wrong with it, in
// French; what its header tells is said before any password is asked.
TEST_F(DatabaseImportWindowTest, ADatabaseThatCannotBeReadIsSaidInFrenchAndNothingIsWritten)
{
    start();
    Bytes cut = platform::readWholeFile(Fixtures / "kxc-Format400.kdbx");
    // Cut to half its length, so the data ends early.
    cut.resize(cut.size() / 2);
    Bytes newer = platform::readWholeFile(Fixtures / "kxc-Format400.kdbx");
    newer[10] = 5; // the major version
    // Version 3.1's rounds of AES-KDF (field 6 of its header) far beyond
    // what any database asks.
    Bytes slow = platform::readWholeFile(Fixtures / "kxc-Format300.kdbx");
    // Walks the header fields from offset 12. Each field is an id byte, two size bytes and then
    // size bytes of data, and id 0 ends the header. The at + 3 <= size guard stops on a file too
    // short for another field.
    for (std::size_t at = 12; at + 3 <= slow.size();) {
        // The size is little-endian: bytes 08 00 give 8, so the next field starts 3 + 8 = 11 bytes
        // further on.
        const std::size_t size = slow[at + 1] | (slow[at + 2] << 8);
        if (slow[at] == 6)
            slow[at + 3 + 5] = 1; // 2^40 rounds and more
        if (slow[at] == 0 || slow[at] == 6)
            break;
        at += 3 + size;
    }
    const struct {
        const char* what;
        std::filesystem::path database;
        std::optional<Answer> key; // none: nothing asked
        const char* said;
    } cases[] = {
        {"a header that fails its hash", copyFixture("kxc-BrokenHeaderHash.kdbx", "a.kdbx"), Answer{"", std::nullopt},
         "est endommagée ou coupée"},
        {"a file cut short", write("b.kdbx", cut), Answer{"t", std::nullopt}, "est endommagée ou coupée"},
        {"a version to come", write("c.kdbx", newer), std::nullopt, "d'une version du format que KARVEL ne lit pas"},
        {"a key derivation beyond all measure", write("d.kdbx", slow), std::nullopt,
         "plus de mémoire ou de temps qu'aucune base n'en a besoin"},
    };
    const auto before = platform::readWholeFile(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.asked.clear();
        databaseKeys.asked.clear();
        databaseKeys.answers.clear();
        // The broken hash and the cut file are found only after the key is given, so they are
        // asked once. The new version and the rounds are refused from the header alone, before any
        // ask.
        if (c.key)
            databaseKeys.answers.push_back(*c.key);
        importFile(c.database);
        EXPECT_EQ(databaseKeys.asked.size(), c.key ? 1u : 0u);
        ASSERT_EQ(messages.asked.size(), 1u);
        const QString& message = messages.asked[0].prompt;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.said))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromStdString(c.database.string())));
        EXPECT_TRUE(message.contains(QStringLiteral("Rien n'a été importé.")));
        // A failure is shown with the Stop icon, not as a question.
        EXPECT_EQ(messages.asked[0].code, platform::MsgBox::Stop);
        EXPECT_EQ(platform::readWholeFile(file), before);
    }
}

} // namespace
