#include "support/money.h"

#include <cmath>
#include <limits>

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

std::optional<int64_t> MulDivRoundHalfAway(int64_t a, int64_t b, int64_t d) {
    // The product of two 64-bit numbers always fits in 128 bits.
    __extension__ using Wide = __int128;
    const Wide n = static_cast<Wide>(a) * b;
    const Wide m = n < 0 ? -n : n;
    Wide q = m / d;
    if ((m % d) * 2 >= d) {
        ++q;
    }
    if (n < 0) {
        q = -q;
    }
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min()) {
        return std::nullopt;
    }
    return static_cast<int64_t>(q);
}

}  // namespace support
