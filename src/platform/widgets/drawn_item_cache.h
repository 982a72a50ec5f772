// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace karvel::platform {

// Qt's styles keep a copy of the last cell a list or table drew, its text
// included, to lay out the next one faster; that copy outlives the view.
// This has the style draw an empty cell in its place, so that nothing a
// view showed stays in memory once it is gone.
void forgetLastDrawnItem();

} // namespace karvel::platform
