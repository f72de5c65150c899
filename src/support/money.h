#pragma once

#include <cstdint>
#include <optional>

namespace support {

// Rounds to the nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3).
// Gives nothing when the value is not finite or does not fit in 64 bits.
std::optional<int64_t> RoundHalfAway(double v);

// a / b rounded to the nearest whole number, halves away from zero (b != 0).
int64_t DivRoundHalfAway(int64_t a, int64_t b);

// a * b / d rounded to the nearest whole number, halves away from zero, in exact
// integer arithmetic (d > 0). Gives nothing when the result does not fit in 64 bits.
std::optional<int64_t> MulDivRoundHalfAway(int64_t a, int64_t b, int64_t d);

}  // namespace support
