// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QString>

#include "site_register/record_search.h"
#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Each check folds a mixed text and compares it with a plain one, so a search typed without
// accents, capitals or wide forms finds the stored text.
TEST(RecordSearchTest, SearchFormIgnoresCaseAndAccents)
{
    EXPECT_EQ(searchForm("Crème BRÛLÉE"), "creme brulee");
    EXPECT_EQ(searchForm("ÆRØ ﬁn"), searchForm("ærø fin")) << "a ligature made plain";
    EXPECT_EQ(searchForm("ｅｘａｍｐｌｅ"), "example") << "full-width letters";
    // The literal is split so that b is not read as part of the hex escape, and the length 5 keeps
    // the embedded NUL, which would otherwise end the string before c.
    EXPECT_EQ(searchForm(std::string("a\x1f"
                                     "b\0c",
                                     5)),
              "abc")
        << "the index's separators never come through";
}

// Long texts are folded a piece at a time: the same as whole, whatever
// falls across the pieces' ends (a character beyond the first plane, a
// letter and its marks, a Hangul syllable, a ligature).
TEST(RecordSearchTest, ALongTextIsFoldedAsIfWhole)
{
    // The reference fold works on the whole text at once: NFKD decomposition, then combining
    // marks, NUL and 0x1f dropped, then case folding, the result the pieced fold must equal.
    const auto whole = [](const std::string& utf8) {
        const QString decomposed = QString::fromStdString(utf8).normalized(QString::NormalizationForm_KD);
        QString plain;
        for (const QChar c : decomposed)
            if (!c.isMark() && c != QChar(0) && c != QChar(0x1f))
                plain += c;
        return plain.toCaseFolded().toStdString();
    };
    const std::vector<std::string> pieces{"é", "🦊", "e\u0301\u0327", "한", "ﬁ", "Ǆ", "a"};
    for (const std::string& piece : pieces) {
        // Padding the start with 0 to 3 x's moves every multi-byte sequence across all four byte
        // offsets, so any piece boundary lands inside a character at some shift.
        for (std::size_t shift = 0; shift < 4; ++shift) {
            std::string text(shift, 'x');
            // The text grows by whole piece + É steps, so it can pass 9000 bytes by one step but
            // never ends mid-character.
            while (text.size() < 9000) // longer than what is folded whole
                text += piece + "É";
            EXPECT_EQ(searchForm(text), whole(text)) << piece << ", shifted by " << shift;
        }
    }
}

// Four records given as site, address, user name, password and notes; the second holds crème only
// as its password, and the fourth has a blank site and notes split by CRLF.
class RecordSearchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.insert({"Crème de la crème", "creme.example", "anne", "motdepasse-caché", "la patisserie"}, writer);
        table.insert({"banque", "https://banque.example", "Zoé", "crème", "compte joint"}, writer);
        table.insert({"Agence", "agence.example", "bob", "x", "TOTP : GEZDGNBV"}, writer);
        table.insert({"  ", "", "", "", "Notes\r\nsur deux lignes"}, writer);
    }
    // Turns the indexes matches returns into site names in the same order, so a case compares both
    // which records and their order.
    std::vector<std::string> sitesOf(const RecordSearch& search, std::string_view query)
    {
        std::vector<std::string> sites;
        for (const std::size_t index : search.matches(query))
            sites.push_back(search.entry(index).site);
        return sites;
    }
    // The table starts empty and is filled in SetUp, with one default writer stamping every
    // insert.
    SiteTable table = SiteTable::createEmpty();
    SiteTable::Writer writer{};
};

TEST_F(RecordSearchFixture, FindsInSiteAddressUserNameAndNotesNeverInPasswords)
{
    const RecordSearch search(table);
    using Sites = std::vector<std::string>;
    const struct {
        const char* query;
        Sites sites;
    } cases[] = {
        {"", {"  ", "Agence", "banque", "Crème de la crème"}}, // every record, by site name as compared
        {"creme", {"Crème de la crème"}}, // not "banque", whose password is "crème"
        {"CRÈME", {"Crème de la crème"}},
        {"https://", {"banque"}},
        {"zoe", {"banque"}},
        {"joint", {"banque"}},
        {"cache", {}}, // only in a password
        {"motdepasse", {}},
        {"e.example", {"Agence", "banque", "Crème de la crème"}},
        {"a", {"Agence", "banque", "Crème de la crème"}}, // each record once, however often it matches
        {"lignes", {"  "}},
        {"lignes\r", {}},
        {"creme.examplean", {}}, // never across two fields
        {"anquecompte", {}},
    };
    // The query is printed on failure, since an empty or control-character query is otherwise hard
    // to tell apart.
    for (const auto& c : cases)
        EXPECT_EQ(sitesOf(search, c.query), c.sites) << c.query;
}

TEST_F(RecordSearchFixture, EntriesNameTheirRecords)
{
    const RecordSearch search(table);
    // The accented, lower-case query still finds Zoé, because both sides are folded the same way.
    const auto found = search.matches("zoé");
    ASSERT_EQ(found.size(), 1u);
    const RecordSearch::Entry& entry = search.entry(found[0]);
    EXPECT_EQ(entry.Nom, "Zoé");
    EXPECT_EQ(entry.adresse, "https://banque.example");
    // The entry's bookmark leads back to the full record in the table, not only to the fields the
    // entry copies.
    EXPECT_EQ(table.read(entry.bookmark).site, "banque");
}

} // namespace
