// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/register_fixture.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// A child process adds records one by one, each saved at once, and reports
// every completed save through a pipe; the test kills it at a random moment.
// Whatever the moment, the file must open and hold every record of the last
// save reported (and at most the one whose report the kill cut off).
TEST(SaveCrashTest, KilledDuringSavesLeavesTheLastCompleteFile)
{
    TempFolder folder;
    const auto file = folder.path("karvel1/site.mdb");
    const KdfParams kdf = fastKdf();
    {
        auto reg = SiteRegister::create(file, password("secret"), kdf);
        for (int i = 0; i < 300; ++i)
            reg.add(site("base" + std::to_string(i))); // a file of some size makes the window wider
    }
    std::mt19937 random(12345);
    std::size_t expectedAtLeast = 300;

    for (int round = 0; round < 12; ++round) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            auto reg = LockedRegister::read(file).unlock(password("secret"));
            for (int i = 0;; ++i) {
                reg.add(site("round" + std::to_string(round) + "-" + std::to_string(i)));
                const std::uint32_t count = static_cast<std::uint32_t>(reg.table().count());
                if (write(report[1], &count, sizeof count) != sizeof count)
                    _exit(1);
            }
        }
        close(report[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::uint32_t reported = 0;
        std::uint32_t count = 0;
        while (read(report[0], &count, sizeof count) == sizeof count)
            reported = count;
        close(report[0]);

        const auto reg = LockedRegister::read(file).unlock(password("secret"));
        const std::size_t held = reg.table().count();
        const std::size_t floor = std::max<std::size_t>(reported, expectedAtLeast);
        EXPECT_GE(held, floor) << "round " << round;
        EXPECT_LE(held, floor + 1) << "round " << round;
        for (std::size_t i = 0; i < 300; ++i)
            ASSERT_EQ(reg.table().read(reg.table().bookmarkAt(i)), site("base" + std::to_string(i)));
        expectedAtLeast = held;
    }
    EXPECT_GT(expectedAtLeast, 300u) << "the child never completed a save: the test proved nothing";
}

} // namespace
