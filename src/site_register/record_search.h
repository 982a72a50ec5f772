// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "site_table.h"

namespace karvel {

// Text as a search compares it: lower case, accents and other marks left
// out, compatibility forms made plain ("Crème" and "CREME" both "creme").
std::string searchForm(std::string_view utf8);

// The records as a search finds them: their site, address, user name and
// notes (never their password) in search form, read once; each query then
// one scan of that text. The records are given in the order of their site
// names as a search compares them.
class RecordSearch {
public:
    explicit RecordSearch(const SiteTable& table);

    struct Entry {
        RecordBookmark bookmark;
        std::string site;
        std::string adresse;
        std::string Nom;
    };
    std::size_t size() const noexcept { return entries_.size(); }
    const Entry& entry(std::size_t index) const { return entries_.at(index); }

    // The entries whose site, address, user name or notes hold `query`, by
    // index, in order; every entry for an empty query.
    std::vector<std::size_t> matches(std::string_view query) const;

private:
    std::vector<Entry> entries_;
    // Every entry's four fields in search form, each entry's between NULs
    // (which no search form holds) and its fields between '\x1f's, in the
    // entries' order; where each entry's starts.
    std::string text_;
    std::vector<std::size_t> starts_;
};

} // namespace karvel
