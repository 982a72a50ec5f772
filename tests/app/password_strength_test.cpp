// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/password_strength.h"

using namespace karvel::app;

namespace {

struct StrengthCase {
    const char* password;
    const char* word;
};

// Lets gtest print a case by its expected word instead of its raw fields.
void PrintTo(const StrengthCase& c, std::ostream* out)
{
    *out << c.word;
}

class StrengthWords : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(StrengthWords, NameWhatZxcvbnEstimates)
{
    const StrengthCase& c = GetParam();
    EXPECT_EQ(estimateStrength(QString::fromUtf8(c.password)).word, QString::fromUtf8(c.word)) << c.password;
}

// Test names use the case index because the words repeat ("faible" three times), and gtest
// requires names that are unique.
INSTANTIATE_TEST_SUITE_P(Strength, StrengthWords,
                         ::testing::Values(StrengthCase{"password", "faible"}, StrengthCase{"azerty123", "faible"},
                                           StrengthCase{"Marseille1990", "faible"},
                                           StrengthCase{"k9#Vq2!xLp@7Zr$mT4&w", "excellent"}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(StrengthTest, WeakBelowFortyBitsAndRisingWithLength)
{
    EXPECT_LT(estimateStrength(QStringLiteral("password")).bits, WeakBelowBits);
    // The empty string estimates to zero bits.
    EXPECT_EQ(estimateStrength(QString()).bits, 0);
    // A longer password in the same style must score more bits than its first four characters
    // alone.
    EXPECT_LT(estimateStrength(QStringLiteral("rq8z")).bits, estimateStrength(QStringLiteral("rq8z-Lm3v-Xp7w")).bits);
}

} // namespace
