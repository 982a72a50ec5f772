// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as CSV. The reader must never crash, hang or
// read out of bounds, and what it reads must come back whole when written
// again and read again. Run with scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "site_register/csv_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace karvel;
    std::vector<std::vector<std::string>> rows;
    try {
        rows = readCsv(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const CsvError&) {
        return 0;
    }
    std::string written;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            written += (i ? "," : "") + csvField(row[i]);
        written += "\r\n";
    }
    if (readCsv(written) != rows)
        __builtin_trap();
    return 0;
}
