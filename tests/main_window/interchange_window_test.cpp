// SPDX-License-Identifier: GPL-3.0-or-later
// "Importer..." and "Exporter..." from the window's right-click menu.
#include <sys/stat.h>

#include <QTest>

#include "main_window_fixture.h"
#include "site_register/kdbx_content.h"
#include "site_register/kdbx_key.h"
#include "site_register/site_import.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// The folder of sample export files, set by the build through KARVEL_TEST_INTEROP_DIR.
const std::filesystem::path Interop = KARVEL_TEST_INTEROP_DIR;

// Adds a start that shows the window, and a way to choose an entry from the window's own
// right-click menu.
class InterchangeWindowTest : public MainWindowTest {
public:
    // A window over a register of records numbered from r0, shown and active so that its
    // right-click menu can be opened.
    void start(int records)
    {
        open(records);
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
    }
    // The window's own menu, from its grey background.
    void fromWindowMenu(const char* entry)
    {
        // Armed before the right-click, since the menu is chosen from as soon as the click opens
        // it.
        chooseFromNextMenu(QString::fromUtf8(entry));
        // Middle of the bottom edge, four pixels up: the window's background, not a field.
        rightClick(form.get(), QPoint(form->width() / 2, form->height() - 4));
    }
};

TEST_F(InterchangeWindowTest, AnImportSaysWhatItFoundAndSkipsWhatIsAlreadyThere)
{
    start(1);
    files.toOpen = Interop / "keepassxc-2.7.4-export.csv";
    // One answer, Yes, to the question; the second message is the closing summary.
    messages.answers = {platform::MsgBoxAnswer::Yes};
    fromWindowMenu("Importer...");
    ASSERT_EQ(messages.asked.size(), 2u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("KeePassXC (CSV)")));
    // "dont 0": none of the three is already in the register.
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("contient 3 enregistrements, dont 0")));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("Importer les 3 autres ?")));
    // The existing r0 stays first and the three imported records follow.
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "Bibliothèque", "Banque, perso", "Vide"}));
    EXPECT_EQ(ui().siteList->model()->rowCount(), 4) << "the list shows them";

    // Again: all three are there already; one question, and the user keeps
    // them out: nothing is written.
    const auto before = platform::readWholeFile(file);
    messages.asked.clear();
    messages.answers = {platform::MsgBoxAnswer::No};
    fromWindowMenu("Importer...");
    ASSERT_EQ(messages.asked.size(), 2u);
    // Now all three are there, and the question turns to adding them again.
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("dont 3")));
    EXPECT_TRUE(
        messages.asked[0].prompt.contains(QStringLiteral("Ajouter aussi les 3 enregistrements déjà présents ?")));
    EXPECT_TRUE(platform::secondIsDefault(messages.asked[0].code)) << "Non is the default: Enter adds no duplicate";
    // With nothing new, there is no "others" to offer, only the duplicates.
    EXPECT_FALSE(messages.asked[0].prompt.contains(QStringLiteral("autre")));
    EXPECT_TRUE(messages.asked[1].prompt.contains(QStringLiteral("Aucun enregistrement n'a été importé")));
    EXPECT_EQ(platform::readWholeFile(file), before);
}

// Read off the window's thread, then added off it to a copy of the register:
// a cancel at either step leaves the register as it was.
TEST_F(InterchangeWindowTest, ACancelOrALackOfMemoryAtEitherStepImportsNothing)
{
    start(1);
    files.toOpen = Interop / "keepassxc-2.7.4-export.csv";
    const auto before = platform::readWholeFile(file);
    // Each case fails the import one way and expects its message, with the register untouched.
    const struct {
        std::deque<bool> cancels;
        bool outOfMemory;
        const char* said;
    } cases[] = {
        {{true}, false, "Importation annulée"},
        {{false, true}, false, "Importation annulée"},
        {{}, true, "pas assez de mémoire"},
    };
    for (const auto& c : cases) {
        messages.asked.clear();
        messages.answers = {platform::MsgBoxAnswer::Yes};
        // Read here as one answer per step, in order: {true} cancels the reading, {false, true}
        // lets the reading through and cancels the adding, and with none, outOfMemory fails on
        // memory instead.
        work.cancels = c.cancels;
        work.outOfMemory = c.outOfMemory;
        fromWindowMenu("Importer...");
        ASSERT_FALSE(messages.asked.empty());
        // The failure is said in the last message asked.
        EXPECT_TRUE(messages.asked.back().prompt.contains(QString::fromUtf8(c.said))) << c.said;
        EXPECT_EQ(platform::readWholeFile(file), before) << c.said;
        // The list still shows only r0.
        EXPECT_EQ(ui().siteList->model()->rowCount(), 1) << c.said;
    }
    // Only the register and its lock remain in its folder: the copy built for the addition is gone
    // after every failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 2)
        << "the register and its lock, no temporary";
    // With no cancel and enough memory, the same file imports its three records.
    work.outOfMemory = false;
    messages.asked.clear();
    messages.answers = {platform::MsgBoxAnswer::Yes};
    fromWindowMenu("Importer...");
    EXPECT_EQ(work.said.back(), QStringLiteral("Importation de 3 enregistrements..."));
    EXPECT_EQ(namesOnDisk().size(), 4u);
}

// Files that hold nothing to import, or that must not be read: a message
// naming the fault, no question, nothing written.
TEST_F(InterchangeWindowTest, WhatBringsNothingOrMustNotBeReadIsSaidAndNothingIsWritten)
{
    start(1);
    // Writes the text as a file in the temporary folder and returns its path.
    const auto write = [this](const char* name, const std::string& text) {
        platform::writeFileAtomically(folder.path(name), std::vector<unsigned char>(text.begin(), text.end()));
        return folder.path(name);
    };
    const auto valid = write("export.csv", "name,url,username,password,note\nx,y,z,w,v\n");
    // A link to a valid export, refused as a link.
    std::filesystem::create_symlink(valid, folder.path("lien.csv"));
    // A named pipe, made with owner read and write, refused for its kind rather than read.
    ASSERT_EQ(::mkfifo(folder.path("tube.csv").c_str(), 0600), 0);
    // Each file comes with the words its message must hold: an empty KeePass XML, a CSV with only
    // its header, an XML declaring an entity, and a CSV cut short in its third line. Then come a
    // link, a pipe, a device and a missing file.
    const struct {
        std::filesystem::path file;
        const char* said;
    } cases[] = {
        {write("vide.xml", "<?xml version=\"1.0\"?>\n<KeePassFile><Root><Group/></Root></KeePassFile>\n"),
         "ne contient aucun enregistrement"},
        {write("entete.csv", "name,url,username,password,note\n"), "ne contient aucun enregistrement"},
        {write("entites.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE k [<!ENTITY a \"aaaa\">]>\n<KeePassFile/>\n"),
         "déclaration DOCTYPE"},
        {write("coupe.csv", "name,url,username,password,note\nx,y,z,w,v\nx,y"), "la ligne 3 n'a pas tous ses champs"},
        {folder.path("lien.csv"), "est un lien symbolique"},
        {folder.path("tube.csv"), "c'est un tube nommé"},
        {"/dev/null", "c'est un périphérique"},
        {folder.path("absent.csv"), "ne peut pas être lu : le fichier ou son dossier est introuvable"},
    };
    const auto before = platform::readWholeFile(file);
    for (const auto& c : cases) {
        messages.asked.clear();
        files.toOpen = c.file;
        fromWindowMenu("Importer...");
        // One message and no question, for every case.
        ASSERT_EQ(messages.asked.size(), 1u) << c.file;
        EXPECT_TRUE(messages.asked[0].prompt.contains(QString::fromUtf8(c.said)))
            << messages.asked[0].prompt.toStdString();
        // Every message also says that nothing was imported.
        EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("Rien n'a été importé")));
        EXPECT_EQ(platform::readWholeFile(file), before) << c.file;
    }
}

// Counts are said in French, one as one, and what was left out is counted.
TEST_F(InterchangeWindowTest, TheSummaryCountsInFrenchAndNamesWhatWasLeftOut)
{
    start(1);
    // A Firefox export of three rows: one account entry that is not a login, and two logins,
    // neither of them already in the register.
    const std::string text
        = "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
          "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\n"
          "\"chrome://FirefoxAccounts\",\"{0}\",\"{}\",\"Firefox Accounts credentials\",,\"{3}\",1,1,1\n"
          "\"http://r0.example.org\",\"user-r0\",\"pw\",,,\"{1}\",1,1,1\n"
          "\"https://neuf.example.org\",\"moi\",\"pw\",,,\"{2}\",1,1,1\n";
    platform::writeFileAtomically(folder.path("firefox.csv"), std::vector<unsigned char>(text.begin(), text.end()));
    files.toOpen = folder.path("firefox.csv");
    messages.answers = {platform::MsgBoxAnswer::Yes};
    fromWindowMenu("Importer...");
    ASSERT_EQ(messages.asked.size(), 2u);
    const QString& summary = messages.asked[0].prompt;
    EXPECT_TRUE(summary.contains(QStringLiteral("contient 2 enregistrements, dont 0"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(
        QStringLiteral("1 élément qui n'est pas un identifiant (note, carte, compte Firefox) laissé de côté.")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Importer les 2 autres ?")));
    EXPECT_TRUE(messages.asked[1].prompt.contains(QStringLiteral("2 enregistrements importés.")));
    // The progress text counts the two records being added.
    EXPECT_EQ(work.said.back(), QStringLiteral("Importation de 2 enregistrements..."));

    // Again: one is there already.
    messages.asked.clear();
    // A Chrome export: neuf.example.org was imported just above, and autre is new.
    const std::string one = "name,url,username,password\nneuf.example.org,https://neuf.example.org,moi,pw\n"
                            "autre,https://autre.example.org,toi,pw\n";
    platform::writeFileAtomically(folder.path("chrome.csv"), std::vector<unsigned char>(one.begin(), one.end()));
    files.toOpen = folder.path("chrome.csv");
    // Yes to importing the new one, No to adding the one already there again.
    messages.answers = {platform::MsgBoxAnswer::Yes, platform::MsgBoxAnswer::No};
    fromWindowMenu("Importer...");
    ASSERT_EQ(messages.asked.size(), 3u);
    // One new record: "l'autre" rather than a count.
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("Importer l'autre ?")));
    EXPECT_TRUE(messages.asked[1].prompt.contains(QStringLiteral("Ajouter aussi 1 enregistrement déjà présent ?")));
    EXPECT_TRUE(messages.asked[2].prompt.contains(QStringLiteral("1 enregistrement importé.")));
}

TEST_F(InterchangeWindowTest, ABadFileIsNamedWithWhatIsWrongAndNothingIsWritten)
{
    start(1);
    // A CSV whose name holds spaces and whose only header is a and b, matching no known format.
    const auto bad = folder.path("pas un export.csv");
    platform::writeFileAtomically(bad, std::vector<unsigned char>{'a', ',', 'b', '\n'});
    files.toOpen = bad;
    const auto before = platform::readWholeFile(file);
    fromWindowMenu("Importer...");
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("pas un export.csv")));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("a pour colonnes « a », « b »")));
    // The message lists each known format, KeePassXC's with its columns.
    for (const char* known : {"KeePassXC (CSV) : Group, Title, Username, Password, URL, Notes", "Bitwarden (CSV)",
                              "Chrome (CSV)", "Firefox (CSV)", "KeePass 2 (XML)"})
        EXPECT_TRUE(messages.asked[0].prompt.contains(QString::fromUtf8(known))) << known;
    EXPECT_EQ(platform::readWholeFile(file), before);
}

TEST_F(InterchangeWindowTest, AnExportWarnsOfThePasswordsInClearAndWritesAFileOfItsOwner)
{
    start(2);
    files.toSave = folder.path("registre.xml");
    // No to the warning about passwords in clear.
    messages.answers = {platform::MsgBoxAnswer::No};
    fromWindowMenu("Exporter...");
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("en clair")));
    EXPECT_FALSE(std::filesystem::exists(*files.toSave)) << "declined: nothing written";

    messages.asked.clear();
    messages.answers = {platform::MsgBoxAnswer::Yes};
    fromWindowMenu("Exporter...");
    ASSERT_TRUE(std::filesystem::exists(*files.toSave));
    // Only owner read and write are set among the permission bits.
    EXPECT_EQ(std::filesystem::status(*files.toSave).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Read back with the import reader; the second record comes back as r1 was.
    const ImportedRecords back = readImportFile(*files.toSave);
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(back.records[1], site("r1"));
}

// A KeePass database carries no password in clear: it asks for its own
// password instead of warning, and KeePass's programs open it with that.
TEST_F(InterchangeWindowTest, AnExportToAKeePassDatabaseAsksItsPasswordAndWritesNothingInClear)
{
    start(2);
    files.toSave = folder.path("téléphone.kdbx");
    // Each password request takes the next answer; nullopt stands for Annuler.
    passwords.databases = {std::nullopt};
    fromWindowMenu("Exporter...");
    // The request names the file being written.
    EXPECT_EQ(passwords.asked, std::vector<std::string>{"database: téléphone.kdbx"});
    EXPECT_TRUE(messages.asked.empty()) << "Annuler: nothing said, " << messages.asked[0].prompt.toStdString();
    EXPECT_FALSE(std::filesystem::exists(*files.toSave)) << "Annuler: nothing written";

    // Annuler under the busy box writes nothing either.
    passwords.databases = {"mot de passe de la base"};
    // Annuler is pressed under the busy box, after the password was given.
    work.cancel = true;
    fromWindowMenu("Exporter...");
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].prompt, QStringLiteral("Exportation annulée : rien n'a été écrit."));
    EXPECT_FALSE(std::filesystem::exists(*files.toSave)) << "cancelled: nothing written";

    work.cancel = false;
    messages.asked.clear();
    // The earlier answers were used up, so the password is given again.
    passwords.databases = {"mot de passe de la base"};
    fromWindowMenu("Exporter...");
    ASSERT_EQ(messages.asked.size(), 1u) << "no clear-text warning";
    EXPECT_TRUE(messages.asked[0].prompt.startsWith(QStringLiteral("Le registre a été exporté dans")))
        << messages.asked[0].prompt.toStdString();
    // The last progress text is the encryption step.
    EXPECT_EQ(work.said.back(), QStringLiteral("Chiffrement de la base KeePass..."));
    ASSERT_TRUE(std::filesystem::exists(*files.toSave));
    EXPECT_EQ(std::filesystem::status(*files.toSave).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::vector<unsigned char> database = platform::readWholeFile(*files.toSave);
    const std::string bytes(database.begin(), database.end());
    // None of these record texts appears anywhere in the file's bytes.
    for (const char* clear : {"pw-r0", "pw-r1", "user-r1", "r1.example.org"})
        EXPECT_EQ(bytes.find(clear), std::string::npos) << clear << " is in the file in clear";
    const ImportedRecords back
        = kdbx::readKdbx(database, kdbx::compositeKey(SecureBytes::copyOf("mot de passe de la base"), std::nullopt));
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(back.records[1], site("r1"));
}

TEST_F(InterchangeWindowTest, AnExportThatCannotBeWrittenSaysWhyInFrench)
{
    start(1);
    // A directory where the export file would go.
    std::filesystem::create_directory(folder.path("dossier.csv"));
    const struct {
        std::filesystem::path file;
        const char* said;
    } cases[] = {
        {folder.path("absent/registre.csv"), "le fichier ou son dossier est introuvable"},
        {folder.path("dossier.csv"), "se trouve un dossier"},
    };
    for (const auto& c : cases) {
        messages.asked.clear();
        messages.answers = {platform::MsgBoxAnswer::Yes};
        files.toSave = c.file;
        fromWindowMenu("Exporter...");
        // Yes to the clear-text warning, then the message saying why the file was not written.
        ASSERT_EQ(messages.asked.size(), 2u) << c.file;
        EXPECT_TRUE(messages.asked[1].prompt.contains(QString::fromUtf8(c.said)))
            << messages.asked[1].prompt.toStdString();
        EXPECT_FALSE(messages.asked[1].prompt.contains(QStringLiteral("cannot"))) << "no English";
    }
    // The directory in the way is left as it was.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("dossier.csv")));
}

} // namespace
