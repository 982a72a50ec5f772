// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace karvel::platform {

// Keeps the register's secrets out of core files and away from debuggers of
// the same user. Returns false when the system refused.
bool disableCoreDumps() noexcept;

} // namespace karvel::platform
