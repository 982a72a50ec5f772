// SPDX-License-Identifier: GPL-3.0-or-later
// Real KeePass databases opened by their passwords and key files, the key
// derived as each header asks, and checked before anything is decrypted.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "site_register/kdbx_header.h"
#include "site_register/kdbx_key.h"
#include "site_register/kdbx_open.h"
#include "support/kdbx_fixtures.h"

using namespace karvel;
using namespace karvel::kdbx;

namespace {

using karvel::testing::kdbxFixture;

// Whether the password (none: no password part) and key file open the file.
bool opens(const std::vector<unsigned char>& file, const std::optional<std::string>& password, const char* keyFile)
{
    // Takes the KDF settings from this file's own header, then builds the composite key. It passes
    // the transformed key to keyOpens, which answers true or false for a wrong key.
    const Header header = readHeader(file);
    std::optional<SecureBytes> passwordPart;
    if (password)
        passwordPart = SecureBytes::copyOf(*password);
    std::optional<SecureBytes> keyPart;
    if (keyFile)
        keyPart = keyFileKey(kdbxFixture(keyFile));
    return keyOpens(file, header, transformedKey(header.kdf, compositeKey(passwordPart, keyPart)));
}

TEST(KdbxOpenTest, EachDatabaseOpensWithItsKeyAndNoOtherKey)
{
    for (const karvel::testing::KdbxDatabase& c : karvel::testing::kdbxDatabases()) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> file = kdbxFixture(c.name);
        EXPECT_TRUE(opens(file, c.password, c.keyFile));
        // When there is no password, this tries "x", so a password is added where the file needs
        // none.
        EXPECT_FALSE(opens(file, c.password.value_or("") + "x", c.keyFile)) << "another password";
        if (c.keyFile) {
            EXPECT_FALSE(opens(file, c.password, nullptr)) << "without its key file";
        }
        if (!c.password) {
            // Runs only for databases with no password, checking that an empty string is not the
            // same as no password.
            EXPECT_FALSE(opens(file, std::string(), c.keyFile)) << "an empty password is not none";
        }
    }
}

TEST(KdbxOpenTest, AChangedVersion4HeaderIsDamagedWhateverTheKey)
{
    std::vector<unsigned char> file = kdbxFixture("pk-test4_chacha20.kdbx");
    const Header header = readHeader(file);
    // Flips the low bit of a byte in the header's last field. The header still parses, so only its
    // integrity check can catch the change, even though the right password and key file are given.
    file[header.size - 6] ^= 0x01; // inside the last field, still read alike
    try {
        (void)opens(file, "password", "pk-test4.key");
        ADD_FAILURE() << "the changed header was taken";
    } catch (const KdbxError& error) {
        EXPECT_EQ(error.problem(), KdbxError::Problem::Damaged) << error.what();
    }
}

TEST(KdbxOpenTest, AKeyDerivationBeyondTheLimitsIsRefusedBeforeItRuns)
{
    const SecureBytes composite = compositeKey(SecureBytes::copyOf("pw"), std::nullopt);
    // The baseline every case copies, changing one field at a time: Argon2d, a 32-byte seed and
    // version 0x13.
    KdfSettings argon{KdfKind::Argon2d, std::vector<unsigned char>(32, 7), 0, 2, 64ULL * 1024, 2, 0x13};
    const struct {
        const char* what;
        KdfSettings kdf;
        KdbxError::Problem problem;
    } cases[] = {
        {"16 TiB of memory",
         [&] {
             auto k = argon;
             // 2^44 bytes, 16 TiB.
             k.memory = 1ULL << 44;
             return k;
         }(),
         KdbxError::Problem::KdfRefused},
        {"2^40 iterations",
         [&] {
             auto k = argon;
             k.iterations = 1ULL << 40;
             return k;
         }(),
         KdbxError::Problem::KdfRefused},
        {"no lanes",
         [&] {
             auto k = argon;
             k.parallelism = 0;
             return k;
         }(),
         KdbxError::Problem::KdfRefused},
        {"Argon2 version 1.0",
         [&] {
             auto k = argon;
             // A version other than 0x13 is reported as UnknownKdf, not KdfRefused.
             k.version = 0x10;
             return k;
         }(),
         KdbxError::Problem::UnknownKdf},
        {"2^40 AES rounds", KdfSettings{KdfKind::AesKdf, std::vector<unsigned char>(32, 7), 1ULL << 40},
         KdbxError::Problem::KdfRefused},
    };
    // Each case must throw from transformedKey; if the derivation ran instead, the test would
    // report it as run, after spending the time that costs.
    for (const auto& c : cases) {
        try {
            (void)transformedKey(c.kdf, composite);
            ADD_FAILURE() << c.what << " was run";
        } catch (const KdbxError& error) {
            EXPECT_EQ(error.problem(), c.problem) << c.what;
        }
    }
}

} // namespace
