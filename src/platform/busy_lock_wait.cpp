// SPDX-License-Identifier: GPL-3.0-or-later
#include "busy_lock_wait.h"

#include <atomic>
#include <memory>

namespace karvel::platform {

LockWait::End BusyLockWait::wait(const std::filesystem::path&, TakenWithin takenWithin)
{
    // Shared ownership, because a cancelled run lets the work go on unseen after wait returns, and
    // the work still needs somewhere to set its answer.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    const bool finished = work_.run(
        busyText_, [taken, takenWithin = std::move(takenWithin), limit = limit_] { *taken = takenWithin(limit); });
    if (!finished)
        return End::Cancelled;
    return *taken ? End::Taken : End::TimedOut;
}

} // namespace karvel::platform
