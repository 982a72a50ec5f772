// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop opener gets exactly the text it is given, as one argument and
// without a shell: a recording xdg-open first on PATH shows what it received.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/url_opener.h"

using namespace karvel::platform;

namespace {

// One address to hand to the opener, with a name that becomes the test's suffix.
struct OpenCase {
    const char* name;
    std::string text;
};

// gtest prints a parameter through PrintTo, so a failure shows only the case name and not, for
// example, the 4000-character address.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopUrlOpenerTest : public ::testing::TestWithParam<OpenCase> {
protected:
    void SetUp() override
    {
        folder_ = dir_.path().toStdString();
        const std::filesystem::path script = folder_ / "xdg-open";
        // The fake opener writes the argument count on one line, then each argument ended by a
        // NUL. It writes to a .part file and then renames it, so received() never reads a
        // half-written file, since that file existing is its only signal.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "out=\"$(dirname \"$0\")/received\"\n"
                                 "{ printf '%s\\n' \"$#\"; printf '%s\\0' \"$@\"; } > \"$out.part\"\n"
                                 "mv \"$out.part\" \"$out\"\n";
        // owner_all includes execute, without which PATH lookup would skip the script.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The temporary folder goes before the old PATH, so this xdg-open is found before any
        // other.
        setenv("PATH", (folder_.string() + ":" + oldPath_).c_str(), 1);
        oldFolder_ = std::filesystem::current_path();
        // If a shell ran the address, "touch X" would create X in this folder, which the test then
        // checks.
        std::filesystem::current_path(folder_); // where a shell would have run "touch X"
    }
    void TearDown() override
    {
        // The working folder and PATH are put back before the temporary folder is deleted with the
        // fixture.
        std::filesystem::current_path(oldFolder_);
        setenv("PATH", oldPath_.c_str(), 1);
    }

    // The arguments the recording opener received: their count, then each.
    std::optional<std::string> received() const
    {
        const auto file = folder_ / "received";
        // The poll lasts at most 200 × 25 ms = 5 s, because open() may return before the opener
        // has written its file.
        for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    QTemporaryDir dir_;
    std::filesystem::path folder_;
    std::filesystem::path oldFolder_;
    std::string oldPath_;
};

TEST_P(DesktopUrlOpenerTest, HandsTheTextUnchangedAsOneArgument)
{
    const std::string text = "http://" + GetParam().text;
    DesktopUrlOpener().open(QString::fromStdString(text));
    const auto got = received();
    ASSERT_TRUE(got) << "xdg-open was not started";
    EXPECT_EQ(*got, "1\n" + text + std::string(1, '\0'));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "X")) << "a shell ran the address";
}

TEST(DesktopUrlOpenerAloneTest, WithoutAnOpenerOnThePathItSaysSo)
{
    QTemporaryDir empty;
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    // PATH names only an empty folder, so no xdg-open can be found and open() must throw
    // UrlOpenError.
    setenv("PATH", empty.path().toStdString().c_str(), 1);
    EXPECT_THROW(DesktopUrlOpener().open(QStringLiteral("http://x.example")), UrlOpenError);
    // PATH is restored only after the check. A throw of another type would skip this line.
    setenv("PATH", oldPath.c_str(), 1);
}

// The last argument names each instance after its case, for example
// Addresses/DesktopUrlOpenerTest.HandsTheTextUnchangedAsOneArgument/NonAscii.
INSTANTIATE_TEST_SUITE_P(Addresses, DesktopUrlOpenerTest,
                         ::testing::Values(OpenCase{"BlanksOnly", "   "}, OpenCase{"TwoSchemes", "http://x.example"},
                                           OpenCase{"TrailingBlank", "x.example "},
                                           OpenCase{"BlankInTheHost", "a b.example"},
                                           OpenCase{"ShellCharacters", "a b;touch X"},
                                           OpenCase{"QuotesAndDollar", "x.example/'\"$HOME`id`"},
                                           OpenCase{"NonAscii", "café.example/été?q=ü"},
                                           OpenCase{"Long", "x.example/" + std::string(4000, 'a')}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
