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

// Clears the record's texts where they lie and leaves them empty. A short
// text is held inside its string, whose memory freeing does not wipe (an
// object's storage, a stack frame), and a shorter text assigned over a
// longer one leaves the end of the longer one there.
void wipe(SiteRecord& record) noexcept;

// Puts `with` in the place of `held`, whose texts are wiped first.
void overwrite(SiteRecord& held, const SiteRecord& with);

// Records are told apart by their bookmark only: the table's row id.
using RecordBookmark = long long;

} // namespace karvel
