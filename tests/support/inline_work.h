// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <new>
#include <vector>

#include <QString>

#include "platform/background_work.h"

namespace karvel::testing {

// Runs the work on the spot, or as scripted: the user cancels (every work,
// or the works whose turn in `cancels` says so), or the work fails for want
// of memory.
class InlineWork : public platform::BackgroundWork {
public:
    bool run(const QString& busyText, std::function<void()> work) override
    {
        said.push_back(busyText);
        if (outOfMemory)
            throw std::bad_alloc();
        bool cancelThis = cancel;
        if (!cancels.empty()) {
            cancelThis = cancels.front();
            cancels.pop_front();
        }
        if (cancelThis)
            return false;
        work();
        return true;
    }
    std::vector<QString> said;
    bool cancel = false;
    std::deque<bool> cancels;
    bool outOfMemory = false;
};

} // namespace karvel::testing
