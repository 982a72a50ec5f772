// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_record.h"

#include <sodium.h>

namespace karvel {

void wipe(SiteRecord& record) noexcept
{
    for (std::string* text : {&record.site, &record.adresse, &record.Nom, &record.Passe, &record.notes}) {
        // Capacity rather than size, so the tail that a longer earlier text left in the buffer is
        // cleared too.
        sodium_memzero(text->data(), text->capacity());
        text->clear();
    }
}

void overwrite(SiteRecord& held, const SiteRecord& with)
{
    // Otherwise wiping `held` would also empty `with` before the copy.
    if (&held == &with)
        return;
    wipe(held);
    held = with;
}

} // namespace karvel
