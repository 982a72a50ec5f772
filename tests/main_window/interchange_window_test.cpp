// SPDX-License-Identifier: GPL-3.0-or-later
// "Importer..." and "Exporter..." from the window's right-click menu.
#include <QTest>

#include "form1_fixture.h"
#include "site_register/site_import.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

const std::filesystem::path Interop = KARVEL_TEST_INTEROP_DIR;

class InterchangeWindowTest : public Form1Test {
public:
    void start(int records)
    {
        open(records);
        form->showAtStart();
        QApplication::setActiveWindow(form.get());
    }
    // The window's own menu, from its grey background.
    void fromWindowMenu(const char* entry)
    {
        chooseFromNextMenu(QString::fromUtf8(entry));
        rightClick(form.get(), QPoint(form->width() / 2, form->height() - 4));
    }
};

TEST_F(InterchangeWindowTest, AnImportSaysWhatItFoundAndSkipsWhatIsAlreadyThere)
{
    start(1);
    files.toOpen = Interop / "keepassxc-2.7.4-export.csv";
    messages.answers = {platform::MsgBox::Yes};
    fromWindowMenu("Importer...");
    ASSERT_EQ(messages.asked.size(), 2u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("KeePassXC (CSV)")));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("3 enregistrement(s), dont 0")));
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"r0", "Bibliothèque", "Banque, perso", "Vide"}));
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 4) << "the list shows them";

    // Again: all three are there already; the user keeps them out.
    messages.asked.clear();
    messages.answers = {platform::MsgBox::Yes, platform::MsgBox::No};
    fromWindowMenu("Importer...");
    ASSERT_EQ(messages.asked.size(), 3u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("dont 3")));
    EXPECT_TRUE(messages.asked[1].prompt.contains(QStringLiteral("déjà présents")));
    EXPECT_EQ(namesOnDisk().size(), 4u);
}

TEST_F(InterchangeWindowTest, ABadFileIsNamedWithWhatIsWrongAndNothingIsWritten)
{
    start(1);
    const auto bad = folder.path("pas un export.csv");
    platform::writeFileAtomically(bad, std::vector<unsigned char>{'a', ',', 'b', '\n'});
    files.toOpen = bad;
    const auto before = platform::readWholeFile(file);
    fromWindowMenu("Importer...");
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("pas un export.csv")));
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("n'est pas un export reconnu")));
    EXPECT_EQ(platform::readWholeFile(file), before);
}

TEST_F(InterchangeWindowTest, AnExportWarnsOfThePasswordsInClearAndWritesAFileOfItsOwner)
{
    start(2);
    files.toSave = folder.path("registre.xml");
    messages.answers = {platform::MsgBox::No};
    fromWindowMenu("Exporter...");
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("en clair")));
    EXPECT_FALSE(std::filesystem::exists(*files.toSave)) << "declined: nothing written";

    messages.asked.clear();
    messages.answers = {platform::MsgBox::Yes};
    fromWindowMenu("Exporter...");
    ASSERT_TRUE(std::filesystem::exists(*files.toSave));
    EXPECT_EQ(std::filesystem::status(*files.toSave).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ImportedRecords back = readImportFile(*files.toSave);
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(back.records[1], site("r1"));
}

} // namespace
