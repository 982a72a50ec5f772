// SPDX-License-Identifier: GPL-3.0-or-later
#include "active_window.h"

#include <climits>

#include <unistd.h>

namespace karvel::platform {

bool ownedByThisProcess(const WindowFacts& window)
{
    if (window.pid != static_cast<std::int64_t>(getpid()))
        return false;
    char host[HOST_NAME_MAX + 1] = {};
    // A window that names no machine is taken as this one's: it is on this
    // machine's display.
    return window.machine.empty() || (gethostname(host, sizeof host - 1) == 0 && window.machine == host);
}

} // namespace karvel::platform
