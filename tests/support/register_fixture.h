// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <sodium.h>

#include "platform/file_io.h"
#include "site_register/bound_fields.h"
#include "site_register/master_key.h"
#include "site_register/secure_bytes.h"
#include "site_register/site_register.h"
#include "support/scripted_answers.h"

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

// "r0", "r1", ...: the sites of the fixtures' registers. (Appended rather
// than added: GCC 12 at -O3 sees a false overlap in "r" + std::string.)
inline std::string numbered(std::string_view prefix, long long i)
{
    std::string name(prefix);
    name.append(std::to_string(i));
    return name;
}

inline std::string numberedName(int i)
{
    return numbered("r", i);
}

// A register file of `records` sites "r0".."r(n-1)" under the password "pw",
// opened as a fresh start opens it.
inline SiteRegister numberedRegister(const std::filesystem::path& file, int records)
{
    {
        auto created = SiteRegister::create(file, password("pw"), fastKdf());
        for (int i = 0; i < records; ++i)
            created.add(site(numberedName(i)));
    }
    return LockedRegister::read(file).unlock(password("pw"));
}

// The site names of the register file, in order, as a fresh start reads it.
inline std::vector<std::string> siteNamesIn(const std::filesystem::path& file, std::string_view masterPassword)
{
    const auto onDisk = LockedRegister::read(file).unlock(password(masterPassword));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < onDisk.table().count(); ++i)
        names.push_back(onDisk.table().siteAt(i));
    return names;
}

// As `cp` writes over a file: its bytes replaced in place, no rename (a
// register carried on a USB key, a tool that writes in place).
inline void copyInPlace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::vector<unsigned char> bytes = platform::readWholeFile(from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// While it lives, a plain file stands where the register's folder was, so no
// save can happen there whatever the rights of the user running the tests;
// `restore()` (or the end of its scope) puts the folder back.
class UnwritableFolder {
public:
    UnwritableFolder(const std::filesystem::path& registerFile, std::filesystem::path aside)
        : folder_(registerFile.parent_path())
        , aside_(std::move(aside))
    {
        std::filesystem::rename(folder_, aside_);
        platform::writeFileAtomically(folder_, {});
    }
    ~UnwritableFolder() { restore(); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // Where the register file is while the folder is aside.
    std::filesystem::path aside(const std::filesystem::path& registerFile) const
    {
        return aside_ / registerFile.filename();
    }
    void restore()
    {
        if (restored_)
            return;
        std::filesystem::remove(folder_);
        std::filesystem::rename(aside_, folder_);
        restored_ = true;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path aside_;
    bool restored_ = false;
};

} // namespace karvel::testing
