// SPDX-License-Identifier: GPL-3.0-or-later
#include "busy_lock_wait.h"

#include <atomic>
#include <memory>

namespace karvel::platform {

namespace {

// Shared with the waiting thread, which may outlive the call.
struct Waiting {
    std::atomic<bool> stop{false};
    std::atomic<bool> taken{false};
};

} // namespace

LockWait::End BusyLockWait::wait(const std::filesystem::path& lockFile, std::function<bool()> tryTake)
{
    auto waiting = std::make_shared<Waiting>();
    const bool finished = work_.run(busyText_, [waiting, lockFile, tryTake = std::move(tryTake), limit = limit_] {
        TimedLockWait timed(limit);
        const End end = timed.wait(lockFile, [&] { return waiting->stop || tryTake(); });
        waiting->taken = end == End::Taken && !waiting->stop;
    });
    waiting->stop = true;
    if (!finished)
        return End::Cancelled;
    return waiting->taken ? End::Taken : End::TimedOut;
}

} // namespace karvel::platform
