// SPDX-License-Identifier: GPL-3.0-or-later
// The key files KeePass-format programs write, and the composite key.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "platform/file_io.h"
#include "site_register/kdbx_header.h"
#include "site_register/kdbx_key.h"

using namespace karvel;
using namespace karvel::kdbx;

namespace {

// Reads a key file from the fixtures folder named by KARVEL_TEST_KDBX_DIR, as raw bytes.
std::vector<unsigned char> keyFile(const char* name)
{
    return platform::readWholeFile(std::filesystem::path(KARVEL_TEST_KDBX_DIR) / name);
}

// Copies the key's bytes into a vector so that EXPECT_EQ can compare them and print them when they
// differ.
std::vector<unsigned char> bytesOf(const SecureBytes& key)
{
    return {key.data(), key.data() + key.size()};
}

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Builds the expected key for files that are hashed rather than read, using libsodium's SHA-256.
std::vector<unsigned char> sha256Of(const std::vector<unsigned char>& bytes)
{
    std::vector<unsigned char> hash(crypto_hash_sha256_BYTES);
    crypto_hash_sha256(hash.data(), bytes.data(), bytes.size());
    return hash;
}

// Skips spaces, tabs and line breaks, so grouped hex decodes too, then trims to what was decoded.
// For example, eight groups of eight digits with seven spaces make 71 characters: the buffer holds
// 35 bytes, 32 are decoded, and the result is resized to 32.
std::vector<unsigned char> fromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes(hex.size() / 2);
    size_t length = 0;
    sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), " \t\r\n", &length, nullptr);
    bytes.resize(length);
    return bytes;
}

TEST(KdbxKeyTest, EachKindOfKeyFileGivesItsKey)
{
    // Thirty-two bytes valued i * 7 (0, 7, …, 217), so the file is taken as its own key rather
    // than read as text.
    std::vector<unsigned char> raw(32);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<unsigned char>(i * 7);
    const std::string hex = "0123456789abcdefFEDCBA98765432100123456789abcdefFEDCBA9876543210";
    // Same length as `hex`, but the last character is not a hexadecimal digit, so the file must be
    // hashed rather than decoded.
    const std::string almostHex = "0123456789abcdefFEDCBA98765432100123456789abcdefFEDCBA987654321g";
    std::vector<unsigned char> base64Key(32);
    size_t length = 0;
    const std::string base64 = "Qp9MrFM1RpSLO8iHZHGAiPbr8Z+hDFpp0cgtH+RM0hw=";
    // Decodes the key that the version 1.0 XML fixture carries in base64, to compare with what
    // keyFileKey finds in that file.
    sodium_base642bin(base64Key.data(), base64Key.size(), base64.data(), base64.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    const struct {
        const char* what;
        std::vector<unsigned char> file;
        std::vector<unsigned char> key;
    } cases[] = {
        {"32 bytes, as they are", raw, raw},
        {"64 hexadecimal digits", bytesOf(hex), fromHex(hex)},
        {"64 characters that are not all hexadecimal, hashed", bytesOf(almostHex), sha256Of(bytesOf(almostHex))},
        {"XML version 1.0, base64", keyFile("pk-test3.key"), base64Key},
        {"XML version 2.0, hexadecimal", keyFile("kxc-FileKeyXmlV2.keyx"),
         fromHex("A7007945 D07D54BA 28DF6434 1B4500FC 9750DFB1 D36ADA2D 9C32DC19 4C7AB01B")},
        {"any other file, hashed", keyFile("pk-test4.key"), sha256Of(keyFile("pk-test4.key"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(keyFileKey(c.file)), c.key) << c.what;
}

TEST(KdbxKeyTest, AnXmlKeyFileThatFailsItsOwnCheckIsRefused)
{
    const std::vector<unsigned char> real = keyFile("kxc-FileKeyXmlV2.keyx");
    std::string text(real.begin(), real.end());
    const std::string changed[][2] = {
        {"A7007945", "A7007946"}, // the key, its hash kept
        {"Hash=\"FE2949B8\"", "Hash=\"FE2949B9\""}, // the hash
        {"<Version>2.0", "<Version>3.0"}, // a version no program writes
    };
    // Each edit is made to a fresh copy of the real file, and only the first match is replaced, so
    // each case fails for one reason alone.
    for (const auto& [from, to] : changed) {
        std::string file = text;
        file.replace(file.find(from), from.size(), to);
        try {
            (void)keyFileKey(bytesOf(file));
            ADD_FAILURE() << to << " was taken";
        } catch (const KdbxError& error) {
            EXPECT_EQ(error.problem(), KdbxError::Problem::BadKeyFile) << to;
        }
    }
}

// An empty password is a part of the key; no password is none.
TEST(KdbxKeyTest, AnEmptyPasswordIsNotNoPassword)
{
    // Both keys use the same key file and differ only in the password part: an empty string versus
    // none. The composite is still 32 bytes.
    const SecureBytes withEmpty = compositeKey(SecureBytes::copyOf(""), keyFileKey(keyFile("pk-test4.key")));
    const SecureBytes without = compositeKey(std::nullopt, keyFileKey(keyFile("pk-test4.key")));
    EXPECT_NE(bytesOf(withEmpty), bytesOf(without));
    EXPECT_EQ(withEmpty.size(), 32u);
}

} // namespace
