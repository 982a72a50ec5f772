// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a file to import, KeePass 2 XML above all.
// The reader must never crash, hang, read out of bounds or grow beyond its
// bounds (a DOCTYPE is refused before anything is expanded; libFuzzer's
// memory limit catches an expansion), and never give more records than it
// is allowed. Run with scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "site_register/site_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace karvel;
    constexpr std::size_t Bound = 1000;
    try {
        const ImportedRecords imported
            = parseImport(std::string_view(reinterpret_cast<const char*>(data), size), Bound);
        if (imported.records.size() > Bound)
            __builtin_trap();
    } catch (const ImportError&) {
    }
    return 0;
}
