/*
 * Pins down which typed texts count as numbers and which amounts have too many decimals. The two
 * parsers are run over tables of text and expected result, where nullopt means refused; the whole
 * text must be a number, so blanks, separators and trailing characters are refused.
 */
#include "core/metier/saisie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

TEST(Saisie, ParseInt) {
    // The table holds both int64_t limits and the first value past each: 9223372036854775807 is
    // read, while 9223372036854775808 is refused rather than wrapped or clamped.
    struct Case {
        const char* text;
        std::optional<int64_t> want;
    } cases[] = {
        {"42", 42},
        {"+5", 5},
        {"-5", -5},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1_000", std::nullopt},
        {"12.0", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(metier::ParseInt(c.text), c.want) << c.text;
    }
}

TEST(Saisie, ParseFloat) {
    // Too small and too large differ: 1e-400 underflows to 0 and is accepted, 1e400 overflows and
    // is refused.
    struct Case {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"12.5", 12.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"+1e2", 100.0},
        {"-0.25", -0.25},
        {"1E-2", 0.01},
        {"1e-400", 0.0},
        {"1e400", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"12,5", std::nullopt},
        {"0x10", std::nullopt},
        {"1_000", std::nullopt},
        {" 1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"+nan", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(metier::ParseFloat(c.text), c.want) << c.text;
    }
    EXPECT_EQ(metier::ParseFloat("Inf"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(metier::ParseFloat("-infinity"), -std::numeric_limits<double>::infinity());
    // NaN never equals itself, so it cannot sit in the table compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(*metier::ParseFloat("NaN")));
}

TEST(Saisie, MoreThanTwoDecimals) {
    EXPECT_FALSE(metier::hasMoreThanTwoDecimals(12.5));
    EXPECT_FALSE(metier::hasMoreThanTwoDecimals(0.29));  // 28.999999999999996 in binary
    EXPECT_FALSE(metier::hasMoreThanTwoDecimals(9999.99));
    // A double this large has no fractional part.
    EXPECT_FALSE(metier::hasMoreThanTwoDecimals(1e300));
    EXPECT_TRUE(metier::hasMoreThanTwoDecimals(12.345));
    EXPECT_TRUE(metier::hasMoreThanTwoDecimals(0.001 + 0.0002));
    EXPECT_TRUE(metier::hasMoreThanTwoDecimals(-1.234));
}

}  // namespace
