#include "support/money.h"

#include <cmath>

namespace support {

std::optional<int64_t> RoundHalfAway(double v) {
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    const double r = std::round(v);  // std::round rounds halves away from zero
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(r);
}

int64_t DivRoundHalfAway(int64_t a, int64_t b) {
    if (b < 0) {
        a = -a;
        b = -b;
    }
    const int64_t q = a / b;
    const int64_t r = a % b;
    // |r| * 2 >= b means the remainder is at least half.
    const int64_t twice = (r < 0 ? -r : r) * 2;
    if (twice >= b) {
        return a < 0 ? q - 1 : q + 1;
    }
    return q;
}

}  // namespace support
