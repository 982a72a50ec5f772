// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real KeePass databases of tests/site_register/kdbx/ (its README says
// where each comes from), with the password and key file that open each.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "site_register/kdbx_key.h"

namespace karvel::testing {

inline std::vector<unsigned char> kdbxFixture(const std::string& name)
{
    return platform::readWholeFile(std::filesystem::path(KARVEL_TEST_KDBX_DIR) / name);
}

// A database, its password (none: a key of the key file alone) and its key
// file (none: a password alone).
struct KdbxDatabase {
    const char* name;
    std::optional<std::string> password;
    const char* keyFile;

    SecureBytes key() const { return keyWith(password); }
    SecureBytes keyWith(const std::optional<std::string>& otherPassword) const
    {
        std::optional<SecureBytes> passwordPart;
        if (otherPassword)
            passwordPart = SecureBytes::copyOf(*otherPassword);
        std::optional<SecureBytes> keyPart;
        if (keyFile)
            keyPart = kdbx::keyFileKey(kdbxFixture(keyFile));
        return kdbx::compositeKey(passwordPart, keyPart);
    }
};

// Every database that opens (kxc-BrokenHeaderHash.kdbx, damaged, is not
// among them).
inline const std::vector<KdbxDatabase>& kdbxDatabases()
{
    static const std::vector<KdbxDatabase> databases = {
        {"kxc-Compressed.kdbx", "", nullptr},
        {"kxc-FileKeyXmlV2.kdbx", std::nullopt, "kxc-FileKeyXmlV2.keyx"},
        {"kxc-Format300.kdbx", "a", nullptr},
        {"kxc-Format400.kdbx", "t", nullptr},
        {"kxc-KeyFileProtected.kdbx", "a", "kxc-KeyFileProtected.key"},
        {"kxc-NewDatabase.kdbx", "a", nullptr},
        {"kxc-NonAscii.kdbx", "Δöض", nullptr},
        {"kxc-ProtectedStrings.kdbx", "masterpw", nullptr},
        {"kxc-RecycleBinWithData.kdbx", "123", nullptr},
        {"pk-test3.kdbx", "password", "pk-test3.key"},
        {"pk-test4_aes.kdbx", "password", "pk-test4.key"},
        {"pk-test4_aeskdf.kdbx", "password", "pk-test4.key"},
        {"pk-test4_argon2id.kdbx", "password", nullptr},
        {"pk-test4_blankpass.kdbx", "", "pk-test4.key"},
        {"pk-test4_chacha20.kdbx", "password", "pk-test4.key"},
        {"pk-test4_twofish.kdbx", "password", "pk-test4.key"},
    };
    return databases;
}

} // namespace karvel::testing
