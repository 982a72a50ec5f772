// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as the user writes it by hand.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/settings_file.h"

namespace karvel::platform {
namespace {

// Each test gets its own folder, made under /tmp and removed with everything in it afterwards.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char made[] = "/tmp/karvel-settings-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        folder = made;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(SettingsFileTest, ReadsWhatTheUserWroteAndNothingWhereTheFileSaysNothing)
{
    const std::filesystem::path file = folder / "karvel.conf";
    // The file has a ';' comment line, blanks around one '=', a comma inside a value and a
    // non-ASCII value. Keys are then read as "Section/Key".
    std::ofstream(file) << "; la touche de la saisie automatique\n"
                           "[SaisieAutomatique]\n"
                           "ToucheGlobale = Ctrl+Alt+K\n"
                           "Virgule=Ctrl+Alt+,\n"
                           "Accent=Super+é\n";
    const SettingsFile settings(file);
    // The blanks around '=' on the ToucheGlobale line are not part of the value.
    EXPECT_EQ(settings.value("SaisieAutomatique/ToucheGlobale"), "Ctrl+Alt+K");
    EXPECT_EQ(settings.value("SaisieAutomatique/Virgule"), "Ctrl+Alt+,") << "a comma is no list here";
    EXPECT_EQ(settings.value("SaisieAutomatique/Accent"), "Super+é");
    EXPECT_EQ(settings.value("SaisieAutomatique/Autre"), std::nullopt);
    // A missing file reads as no values at all, and reading it does not create it.
    EXPECT_EQ(SettingsFile(folder / "absent.conf").value("SaisieAutomatique/ToucheGlobale"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder / "absent.conf")) << "never written";
}

TEST_F(SettingsFileTest, LivesInTheUsersConfigurationFolder)
{
    // The variable is saved and put back right after the one call that needs it, so other tests
    // see the environment unchanged.
    const char* was = std::getenv("XDG_CONFIG_HOME");
    const std::string before = was ? was : "";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::filesystem::path file = userSettingsFile();
    if (was)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // The file sits in a karvel folder under XDG_CONFIG_HOME and is named karvel.conf.
    EXPECT_EQ(file, folder / "karvel" / "karvel.conf");
}

} // namespace
} // namespace karvel::platform
