// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site_table.h"

namespace karvel {

// The host an address names, as a browser's title may show it: in search
// form (lower case, no accents), without its scheme, user, port, path and
// leading "www.". Empty when the address names none.
std::string hostOf(std::string_view adresse);

// Whether a window's title, in search form (searchForm()), names the
// record: its site, or its address's host, stands in it as whole words
// ("exemple.fr" in "Connexion - exemple.fr", not in "monexemple.fr").
bool titleNames(std::string_view titleSearchForm, std::string_view site, std::string_view adresse);

// The records a window's title names, in the table's order. Their
// passwords are never read.
std::vector<RecordBookmark> recordsNamedIn(const SiteTable& table, std::string_view title);

} // namespace karvel
