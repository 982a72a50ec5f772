// SPDX-License-Identifier: GPL-3.0-or-later
// The header of real KeePass databases, and of files made to look like one.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "site_register/kdbx_header.h"

using namespace karvel::kdbx;

namespace {

// Reads a fixture whole from the test data directory, so each case starts from the bytes exactly
// as stored.
std::vector<unsigned char> database(const char* name)
{
    return karvel::platform::readWholeFile(std::filesystem::path(KARVEL_TEST_KDBX_DIR) / name);
}

// Turns a refusal into its problem and a successful read into nullopt, so one comparison checks
// both outcomes.
std::optional<KdbxError::Problem> problemReading(const std::vector<unsigned char>& file)
{
    try {
        (void)readHeader(file);
    } catch (const KdbxError& error) {
        return error.problem();
    }
    return std::nullopt;
}

// What each database's name and provenance say it holds.
TEST(KdbxHeaderTest, RealDatabasesSayHowTheyAreSealed)
{
    // Only what a database's name or provenance states is checked. An empty cipher or kdf skips
    // that check, and the shared checks below hold for every case.
    const struct {
        const char* name;
        std::uint16_t major;
        std::optional<Cipher> cipher; // none where the name does not say
        std::optional<KdfKind> kdf;
    } cases[] = {
        // Version 3 knows AES-KDF alone.
        {"kxc-Compressed.kdbx", 3, {}, KdfKind::AesKdf},
        {"kxc-Format300.kdbx", 3, {}, KdfKind::AesKdf},
        {"kxc-NonAscii.kdbx", 3, {}, KdfKind::AesKdf},
        {"pk-test3.kdbx", 3, {}, KdfKind::AesKdf},
        {"kxc-Format400.kdbx", 4, {}, {}},
        {"pk-test4_aes.kdbx", 4, Cipher::Aes256, {}},
        {"pk-test4_aeskdf.kdbx", 4, {}, KdfKind::AesKdf},
        {"pk-test4_argon2id.kdbx", 4, {}, KdfKind::Argon2id},
        {"pk-test4_chacha20.kdbx", 4, Cipher::ChaCha20, {}},
        {"pk-test4_twofish.kdbx", 4, Cipher::Twofish, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> file = database(c.name);
        ASSERT_TRUE(isKdbx(file));
        const Header header = readHeader(file);
        EXPECT_EQ(header.major, c.major);
        if (c.cipher) {
            EXPECT_EQ(header.cipher, *c.cipher);
        }
        if (c.kdf) {
            EXPECT_EQ(header.kdf.kind, *c.kdf);
        }
        // Both versions carry a 32-byte master seed. A length check alone catches a field that is
        // read but mis-sized.
        EXPECT_EQ(header.masterSeed.size(), 32u);
        EXPECT_FALSE(header.kdf.seed.empty());
        // AES-KDF has only a round count. Argon2 variants must have all three of iterations,
        // memory and parallelism positive.
        if (header.kdf.kind == KdfKind::AesKdf) {
            EXPECT_GT(header.kdf.rounds, 0u);
        } else {
            EXPECT_TRUE(header.kdf.iterations > 0 && header.kdf.memory > 0 && header.kdf.parallelism > 0);
        }
        // Only version 3 has the stream start bytes in its header, so the check is skipped for
        // version 4.
        if (c.major == 3) {
            EXPECT_EQ(header.streamStartBytes.size(), 32u);
        }
        // The header has to extend past its fixed opening and leave content after it. A size at
        // either bound means the field walk stopped in the wrong place.
        EXPECT_GT(header.size, 12u);
        EXPECT_LT(header.size, file.size());
    }
    EXPECT_TRUE(readHeader(database("kxc-Compressed.kdbx")).compressed);
}

TEST(KdbxHeaderTest, AnythingElseIsRefusedSayingWhy)
{
    using Problem = KdbxError::Problem;
    // Every corruption below starts from this one real version 4 file, so each case differs from a
    // readable header by a single byte or a cut.
    const std::vector<unsigned char> real = database("pk-test4_chacha20.kdbx");
    const std::size_t headerSize = readHeader(real).size;
    const auto changed = [&real](std::size_t at, unsigned char value) {
        std::vector<unsigned char> file = real;
        file[at] = value;
        return file;
    };
    // Keeps the first size bytes; a size of 0 gives an empty file.
    const auto cut = [&real](std::size_t size) {
        return std::vector<unsigned char>(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(size));
    };
    const struct {
        const char* what;
        std::vector<unsigned char> file;
        Problem problem;
    } cases[] = {
        {"an empty file", {}, Problem::NotKdbx},
        {"a CSV export", {'T', 'i', 't', 'l', 'e', ',', 'U', 'R', 'L', '\n'}, Problem::NotKdbx},
        {"another signature", changed(4, 0x66), Problem::NotKdbx},
        {"version 5", changed(10, 5), Problem::UnsupportedVersion},
        {"version 2", changed(10, 2), Problem::UnsupportedVersion},
        {"cut in the version", cut(11), Problem::Damaged},
        {"cut in the first field", cut(20), Problem::Damaged},
        {"cut just before the end of the header", cut(headerSize - 1), Problem::Damaged},
        {"a field longer than the file", changed(16, 0x7F), Problem::Damaged},
        {"a cipher field of another size", changed(13, 0x11), Problem::Damaged},
        {"the cipher's identifier changed", changed(17, 0x00), Problem::UnknownCipher},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problemReading(c.file), std::optional(c.problem)) << c.what;
    // A file cut exactly at the header's end still parses, showing that readHeader reads nothing
    // past the header.
    EXPECT_FALSE(problemReading(cut(headerSize))) << "the header alone is all it reads";
}

} // namespace
