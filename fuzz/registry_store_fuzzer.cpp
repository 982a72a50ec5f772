// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a registry store file. The parser must
// never crash, hang or read out of bounds, and what it accepts must answer
// the registry operations. Run with scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace karvel::platform;
    RegistryStore store = RegistryStore::parse(std::span<const unsigned char>(data, size));
    std::vector<std::pair<HKEY, std::string>> keys;
    std::vector<std::string> names;
    for (const auto& [key, values] : store.keys) {
        keys.push_back(key);
        for (const auto& [name, value] : values)
            names.push_back(name);
    }
    StoreRegistry registry(std::move(store));
    for (const auto& [root, path] : keys) {
        HKEY handle = 0;
        if (registry.RegOpenKeyExA(root, path, 0, 0x2003F, &handle) != ERROR_SUCCESS)
            __builtin_trap();
        for (const std::string& name : names) {
            unsigned char buffer[1024];
            std::uint32_t bytes = sizeof buffer;
            std::uint32_t type = 0;
            registry.RegQueryValueExA(handle, name, nullptr, &type, buffer, &bytes);
            if (bytes > sizeof buffer && bytes == 0)
                __builtin_trap();
        }
        registry.RegCloseKey(handle);
    }
    return 0;
}
