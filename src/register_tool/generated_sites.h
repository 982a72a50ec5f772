// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "site_register/site_record.h"

namespace karvel::register_tool {

// Records of realistic sizes: site name ~12 characters, address ~25, user
// name ~10, password ~16, notes ~60. The same variant gives the same records.
inline std::vector<SiteRecord> generatedSites(std::size_t count, unsigned variant = 1)
{
    std::mt19937 random(variant);
    const auto text = [&](std::size_t mean) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
        std::uniform_int_distribution<std::size_t> length(mean - mean / 4, mean + mean / 4);
        std::uniform_int_distribution<std::size_t> letter(0, sizeof letters - 2);
        std::string out(length(random), ' ');
        for (char& c : out)
            c = letters[letter(random)];
        return out;
    };
    std::vector<SiteRecord> sites;
    sites.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        sites.push_back({text(12), "www." + text(17) + ".com", text(10), text(16), text(60)});
    return sites;
}

} // namespace karvel::register_tool
