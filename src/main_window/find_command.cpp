// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_window.h"
#include "main_window.h"
#include "platform/widgets/modal_box.h"
#include "register_lock.h"

namespace karvel::main_window {

// Rechercher: the records read once as the window opens; the one chosen
// made current by the same move as a press in the list.
void MainWindow::onFind()
{
    if (lock_->isLocked() || findWindow_)
        return;
    search_.emplace(recordSource_->table());
    FindWindow window(*search_, this);
    findWindow_ = &window;
    platform::execOver(window);
    const std::optional<RecordBookmark> chosen = window.chosen();
    findWindow_ = nullptr;
    search_.reset();
    if (chosen && !lock_->isLocked())
        goTo(*chosen);
}

// A lock leaves nothing of the records in memory, the search's copy of
// them included.
void MainWindow::forgetSearch()
{
    if (findWindow_)
        findWindow_->forget();
    search_.reset();
}

} // namespace karvel::main_window
