// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace karvel {

// One row of the table `site`. Texts are UTF-8 and kept exactly as typed:
// any length, any character, NUL included.
struct SiteRecord {
    std::string site;
    std::string adresse;
    std::string Nom;
    std::string Passe;
    std::string notes;

    bool operator==(const SiteRecord&) const = default;
};

// Records are told apart by their bookmark only: the table's row id.
using RecordBookmark = long long;

} // namespace karvel
