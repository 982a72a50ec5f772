// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/program_starter.h"

using namespace karvel::platform;

namespace {

TEST(ProgramStarterTest, RefusesWhatIsNoProgramAndStartsOneThatIs)
{
    // Each test gets its own temporary folder, so the files written here never outlive the test.
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    writeFileAtomically(folder / "not-a-program", std::vector<unsigned char>{'x'});
    DetachedProgramStarter starter;
    // The four paths must each throw StartError: an empty path, a path that does not exist, a
    // one-byte file holding only 'x', and a folder. The path is printed when a case fails, so the
    // failing one can be told apart.
    for (const std::string& path :
         {std::string(), (folder / "missing").string(), (folder / "not-a-program").string(), folder.string()})
        EXPECT_THROW(starter.start(path, ProgramStarter::NormalFocus), StartError) << path;
    // /bin/true is a real program that ends at once, so starting it detached must not throw.
    EXPECT_NO_THROW(starter.start("/bin/true", ProgramStarter::NormalFocus));
}

TEST(FindPlainFileTest, APlainFileOnlyWithWindowsShapedPathsTooSlashed)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::filesystem::create_directories(folder / "Tools" / "folder");
    writeFileAtomically(folder / "Tools" / "MSINFO32.EXE", {});
    writeFileAtomically(folder / "Tools" / ".hidden", {});
    // The last separator here is a backslash, yet the file is still found. The result is the bare
    // name, in the case it was written with.
    EXPECT_EQ(findPlainFile((folder / "Tools").string() + "\\MSINFO32.EXE"), "MSINFO32.EXE");
    EXPECT_EQ(findPlainFile((folder / "Tools" / "folder").string()), "") << "a folder";
    EXPECT_EQ(findPlainFile((folder / "Tools" / ".hidden").string()), "") << "a hidden file";
    EXPECT_EQ(findPlainFile((folder / "Tools" / "missing").string()), "");
    // The explicit length of 8 keeps the NUL byte inside the string. A path with a NUL throws
    // invalid_argument, where a missing file only gives "".
    EXPECT_THROW(findPlainFile(std::string("bad\0path", 8)), std::invalid_argument);
    EXPECT_EQ(localPath("C:\\Program Files\\x"), "C:/Program Files/x");
}

} // namespace
