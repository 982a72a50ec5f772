// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include <QString>

#include "background_work.h"
#include "file_lock.h"

namespace karvel::platform {

// A lock that another instance holds, waited for off the window's thread under
// the busy box, which the user may cancel; for at most `limit`.
class BusyLockWait : public LockWait {
public:
    BusyLockWait(BackgroundWork& work, QString busyText, std::chrono::milliseconds limit = LockWaitLimit)
        : work_(work)
        , busyText_(std::move(busyText))
        , limit_(limit)
    {
    }
    End wait(const std::filesystem::path& lockFile, TakenWithin takenWithin) override;

private:
    BackgroundWork& work_;
    QString busyText_;
    std::chrono::milliseconds limit_;
};

} // namespace karvel::platform
