#pragma once

#include <filesystem>
#include <string>

#include <QTemporaryDir>

#include <sodium.h>

#include "site_register/bound_fields.h"
#include "site_register/master_key.h"
#include "site_register/secure_bytes.h"
#include "site_register/site_register.h"

namespace karvel::testing {

// The cheapest key derivation libsodium allows, so tests stay fast.
inline KdfParams fastKdf()
{
    return KdfParams::fresh(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}

inline SecureBytes password(std::string_view text)
{
    return SecureBytes::copyOf(text);
}

class TempFolder {
public:
    std::filesystem::path path(const std::string& name) const
    {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }

private:
    QTemporaryDir dir_;
};

// Stands in for the five text boxes: shows what the record source gives and
// hands back what the test "typed".
class FakeFields : public BoundFields {
public:
    void show(const SiteRecord& record) override
    {
        shown = record;
        typedValues = record;
        ++shows;
    }
    SiteRecord typed() const override { return typedValues; }

    SiteRecord shown;
    SiteRecord typedValues;
    int shows = 0;
};

inline SiteRecord site(const std::string& name)
{
    return {name, name + ".example.org", "user-" + name, "pw-" + name, "notes of " + name};
}

} // namespace karvel::testing
