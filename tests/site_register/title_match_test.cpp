// SPDX-License-Identifier: GPL-3.0-or-later
// Which records a window's title names, for the global key of auto-type.
#include <map>

#include <gtest/gtest.h>

#include "site_register/title_match.h"

using namespace karvel;

namespace {

TEST(TitleMatchTest, TheHostOfAnAddress)
{
    const struct {
        const char* adresse;
        const char* host;
    } cases[] = {
        {"https://www.Exemple.fr/connexion?x=1", "exemple.fr"},
        {"exemple.fr", "exemple.fr"},
        {"www.banque.example:8443/", "banque.example"},
        {"ftp://anne@fichiers.example.org.", "fichiers.example.org"},
        {"http://Crème.example#top", "creme.example"},
        {"", ""},
        {"https://", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostOf(c.adresse), c.host) << c.adresse;
}

class TitleMatchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        add("Crème de la crème", "https://www.patisserie.example/");
        add("Banque", "https://client.banque.example/login");
        add("Mail", "https://mail.example");
        add("Exemple", "exemple.fr");
        // A site of two spaces with an empty address, which no title may match, not even the empty
        // title.
        add("  ", "");
    }
    void add(const char* site, const char* adresse)
    {
        // The last three fields are the same for every record, so only the site and the address
        // can make a title match.
        bookmarks[site] = table.insert({site, adresse, "anne", "motdepasse", ""}, writer);
    }
    std::vector<std::string> sitesFor(const char* title)
    {
        std::vector<std::string> sites;
        // Each bookmark from the lookup is read back to its site name, so the cases compare plain
        // strings.
        for (const RecordBookmark bookmark : recordsNamedIn(table, title))
            sites.push_back(table.read(bookmark).site);
        return sites;
    }
    SiteTable table = SiteTable::createEmpty();
    SiteTable::Writer writer{};
    std::map<std::string, RecordBookmark> bookmarks;
};

TEST_F(TitleMatchFixture, SiteOrHostInTheTitleWhateverTheCaseAndTheAccents)
{
    using Sites = std::vector<std::string>;
    // Banque is matched both by its host client.banque.example and by the word banque in a title,
    // while banque2.example matches neither because it is a different host.
    const struct {
        const char* title;
        Sites sites;
    } cases[] = {
        {"Connexion – CRÈME DE LA CREME - Chromium", {"Crème de la crème"}}, // the site, case and accents aside
        {"Bienvenue sur patisserie.example", {"Crème de la crème"}}, // the host without www.
        {"client.banque.example : identifiez-vous", {"Banque"}},
        {"Espace client : banque2.example", {}}, // another host
        {"Ma banque en ligne", {"Banque"}},
        {"Mail de la banque", {"Banque", "Mail"}}, // several
        {"Gmail", {}}, // a site inside a longer word is not named
        {"monexemple.fr", {}},
        {"exemple.fr/connexion", {"Exemple"}},
        {"Nouvel onglet - Chromium", {}}, // none; the blank site never matches
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sitesFor(c.title), c.sites) << c.title;
}

} // namespace
