/*
 * Checks the rounding helpers for amounts, where a half goes away from zero on both sides: 2.5
 * gives 3 and -2.5 gives -3. One helper starts from a double, one from an integer quotient and one
 * from a product divided by a third number. Results that do not fit in an int64_t come back as
 * nullopt rather than wrapped.
 */
#include "support/money.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace support {
namespace {

TEST(Money, RoundHalfAwayFromZero) {
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(166.5), 167);
    EXPECT_EQ(RoundHalfAway(1249.9999999), 1250);
    EXPECT_EQ(RoundHalfAway(std::nan("")), std::nullopt);
    EXPECT_EQ(RoundHalfAway(std::numeric_limits<double>::infinity()), std::nullopt);
    // 1e19 is above the int64_t maximum of about 9.22e18.
    EXPECT_EQ(RoundHalfAway(1e19), std::nullopt);
    // -2^63 is exact as a double and is still in range, so the lower bound itself is accepted.
    EXPECT_EQ(RoundHalfAway(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

TEST(Money, DivRoundHalfAway) {
    EXPECT_EQ(DivRoundHalfAway(333 * 50, 100), 167);  // 166.5
    EXPECT_EQ(DivRoundHalfAway(-333 * 50, 100), -167);
    EXPECT_EQ(DivRoundHalfAway(1249, 100), 12);
    // 7 / -2 is -3.5, so a negative divisor must also push the half away from zero.
    EXPECT_EQ(DivRoundHalfAway(7, -2), -4);
    EXPECT_EQ(DivRoundHalfAway(0, 5), 0);
}

TEST(Money, MulDivRoundHalfAwayIsExactOver64Bits) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(MulDivRoundHalfAway(100, 145, 1000), 15);  // 14.5
    EXPECT_EQ(MulDivRoundHalfAway(-100, 145, 1000), -15);
    EXPECT_EQ(MulDivRoundHalfAway(100, -145, 1000), -15);
    EXPECT_EQ(MulDivRoundHalfAway(199, 1250, 1000), 249);  // 248.75
    EXPECT_EQ(MulDivRoundHalfAway(1, 499, 1000), 0);
    EXPECT_EQ(MulDivRoundHalfAway(0, kMax, 7), 0);
    // A product beyond 64 bits whose quotient fits.
    EXPECT_EQ(MulDivRoundHalfAway(kMax, 1000, 1000), kMax);
    // The magnitude of kMin is one more than kMax, so it cannot be negated in 64 bits.
    EXPECT_EQ(MulDivRoundHalfAway(kMin, 1000, 1000), kMin);
    EXPECT_EQ(MulDivRoundHalfAway(kMax, kMax, kMax), kMax);
    // A quotient beyond 64 bits.
    EXPECT_EQ(MulDivRoundHalfAway(kMax, 2, 1), std::nullopt);
    // The quotient would be 2^63, one too many.
    EXPECT_EQ(MulDivRoundHalfAway(kMin, -1, 1), std::nullopt);
    EXPECT_EQ(MulDivRoundHalfAway(kMax, 1501, 1000), std::nullopt);
}

}  // namespace
}  // namespace support
