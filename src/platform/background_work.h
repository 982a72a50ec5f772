// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QString>

namespace karvel::platform {

// Long work (a key derivation with a hostile file's limits can take half a
// minute and a gigabyte) done off the window's thread, while the user sees
// that the program works and may cancel.
class BackgroundWork {
public:
    virtual ~BackgroundWork() = default;
    // Runs `work` to its end and returns true, or returns false as soon as
    // the user cancels. A cancelled work goes on to its end unseen and its
    // result is thrown away, so it must own everything it touches. What the
    // work throws is thrown again here.
    virtual bool run(const QString& busyText, std::function<void()> work) = 0;
};

} // namespace karvel::platform
