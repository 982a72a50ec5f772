// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/this_machine.h"

namespace karvel::platform {
namespace {

// Two homes on one system (two accounts, or two machines simulated on one
// host, or two clones of one system image) write as two machines.
TEST(ThisMachine, IsToldApartByTheUsersDataFolderToo)
{
    const char* was = std::getenv("XDG_DATA_HOME");
    const std::string before = was ? was : "";
    setenv("XDG_DATA_HOME", "/tmp/karvel-machine-a", 1);
    const ThisMachine a = thisMachine();
    setenv("XDG_DATA_HOME", "/tmp/karvel-machine-b", 1);
    const ThisMachine b = thisMachine();
    const ThisMachine bAgain = thisMachine();
    if (was)
        setenv("XDG_DATA_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_NE(a.identifier, b.identifier);
    EXPECT_EQ(b.identifier, bAgain.identifier);
    EXPECT_EQ(a.name, b.name) << "the same host name";
    EXPECT_FALSE(a.name.empty());
}

} // namespace
} // namespace karvel::platform
