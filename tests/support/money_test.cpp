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
    EXPECT_EQ(RoundHalfAway(1e19), std::nullopt);
    EXPECT_EQ(RoundHalfAway(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

TEST(Money, DivRoundHalfAway) {
    EXPECT_EQ(DivRoundHalfAway(333 * 50, 100), 167);  // 166.5
    EXPECT_EQ(DivRoundHalfAway(-333 * 50, 100), -167);
    EXPECT_EQ(DivRoundHalfAway(1249, 100), 12);
    EXPECT_EQ(DivRoundHalfAway(7, -2), -4);
    EXPECT_EQ(DivRoundHalfAway(0, 5), 0);
}

}  // namespace
}  // namespace support
