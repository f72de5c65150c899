#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/cfg/internal.h"

namespace cfg::internal {

nlohmann::ordered_json Number(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15) {
        return static_cast<int64_t>(v);
    }
    return v;
}

nlohmann::ordered_json Number(float v) {
    if (!std::isfinite(v)) {
        return static_cast<double>(v);
    }
    // The float's own shortest digits, read back as a double, print the same
    // digits (0.1f is written 0.1, not 0.10000000149011612). Both conversions
    // ignore the process's locale.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    double d = v;
    std::from_chars(buf, res.ptr, d);
    return Number(d);
}

}  // namespace cfg::internal
