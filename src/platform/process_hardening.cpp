// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace karvel::platform {

// Sets the core file limit to zero and marks the process non-dumpable. Both calls are always
// attempted, and the result is true only when both succeed.
bool disableCoreDumps() noexcept
{
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && undumpable;
}

} // namespace karvel::platform
