// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as the machine's store file. The parser must
// never crash, hang or read out of bounds, and every key and value it
// accepts must be found again by its name, in any case. Run with
// scripts/fuzz.sh.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "about/store_file.h"

namespace {

// Names are told apart without regard to the case of their ASCII letters.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace karvel::about;
    const StoreFile store = StoreFile::parse(std::span<const unsigned char>(data, size));
    for (const auto& [key, values] : store.keys)
        for (const auto& [name, value] : values) {
            const StoreFile::Value* found = store.find(upper(key), upper(name));
            if (!found || found->data != value.data)
                __builtin_trap();
        }
    return 0;
}
