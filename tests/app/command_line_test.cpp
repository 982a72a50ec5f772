// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>

#include <gtest/gtest.h>

#include "app/command_line.h"

namespace karvel::app {
namespace {

// A register path under a user's data folder, passed to registerFile as the file to use when no
// file is named; the test never opens it.
const std::filesystem::path inDataFolder = "/home/someone/.local/share/karvel1/site.mdb";

TEST(CommandLine, OpensTheFileNamedElseTheDataFoldersRegister)
{
    CommandLine none;
    ASSERT_TRUE(none.parse({"karvel"}));
    EXPECT_EQ(none.registerFile(inDataFolder), inDataFolder);

    // An absolute name comes back unchanged, whatever the current folder is.
    CommandLine absolute;
    ASSERT_TRUE(absolute.parse({"karvel", "/srv/Sync/registre.mdb"}));
    EXPECT_EQ(absolute.registerFile(inDataFolder), "/srv/Sync/registre.mdb");

    // A relative name stays that file if the program changes folder.
    CommandLine relative;
    // A relative name is joined to the folder that is current when registerFile runs, so
    // "Sync/registre.mdb" becomes current_path()/"Sync/registre.mdb".
    ASSERT_TRUE(relative.parse({"karvel", "Sync/registre.mdb"}));
    EXPECT_EQ(relative.registerFile(inDataFolder), std::filesystem::current_path() / "Sync/registre.mdb");

    // "--" lets a file whose name starts with a dash be named.
    CommandLine dashed;
    ASSERT_TRUE(dashed.parse({"karvel", "--", "-registre.mdb"}));
    EXPECT_EQ(dashed.registerFile(inDataFolder), std::filesystem::current_path() / "-registre.mdb");
}

TEST(CommandLine, RefusesWhatItCannotOpen)
{
    CommandLine two;
    // Two file names are refused, and the error text must carry the count "2".
    EXPECT_FALSE(two.parse({"karvel", "a.mdb", "b.mdb"}));
    EXPECT_TRUE(two.errorText().contains("2"));

    CommandLine unknown;
    // An unknown option is refused, and the error text names it without its dashes.
    EXPECT_FALSE(unknown.parse({"karvel", "--frob"}));
    EXPECT_TRUE(unknown.errorText().contains("frob"));

    CommandLine help;
    // --help parses as a success rather than an error, and the caller is expected to read
    // helpAsked and print helpText.
    ASSERT_TRUE(help.parse({"karvel", "--help"}));
    EXPECT_TRUE(help.helpAsked());
    EXPECT_TRUE(help.helpText().contains("fichier"));
}

} // namespace
} // namespace karvel::app
