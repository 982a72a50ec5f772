// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as the machine's store file. The parser must
// never crash, hang or read out of bounds, and every key and value it
// accepts must be found again by its name, in any case. Run with
// scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <span>

#include <QString>

#include "platform/store_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace karvel::platform;
    const StoreFile store = StoreFile::parse(std::span<const unsigned char>(data, size));
    for (const auto& [key, values] : store.keys)
        for (const auto& [name, value] : values) {
            const StoreFile::Value* found = store.find(QString::fromStdString(key).toUpper().toStdString(),
                                                       QString::fromStdString(name).toUpper().toStdString());
            if (!found || found->data != value.data)
                __builtin_trap();
        }
    return 0;
}
