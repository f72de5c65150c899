/*
 * Turns typed text into numbers by checking the full syntax by hand first, and only then letting
 * the standard library compute the value. Both parsers take off one sign, work on the rest and
 * apply the sign at the end, and they give nullopt unless the whole text matches. CommaToPoint
 * prepares text typed with a decimal comma for ParseFloat, which accepts only the point.
 */
#include "core/metier/saisie.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace metier {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Folds only text, and only its ASCII letters; lower must already be in lower case or it can never
// match.
bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// Digits, an optional point with digits on at least one side, an optional
// exponent with at least one digit.
bool IsDecimalFloat(std::string_view s) {
    size_t i = 0;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // Refuses an empty text, "." and "e5", while "5." and ".5" pass.
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        size_t exp = 0;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++exp;
        }
        // An exponent mark needs a digit after it: "1e" and "1e+" are refused.
        if (exp == 0) {
            return false;
        }
    }
    return i == s.size();
}

// Under a locale with a decimal comma, plain strtod would stop at the point of "1.5". This one is
// created on first use and kept for the process.
locale_t CLocale() {
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

std::optional<int64_t> ParseInt(std::string_view text) {
    bool neg = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        neg = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // One sign is already gone, so "+-5" fails here. After this loop from_chars can fail only
    // because the value exceeds 64 unsigned bits.
    for (char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
    }
    uint64_t mag = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), mag);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (neg) {
        if (mag > kMax + 1) {
            return std::nullopt;
        }
        // The negative side reaches one further: "-9223372036854775808" is valid, the same digits
        // without the sign are not. That minimum is returned directly, since its magnitude has no
        // positive int64_t to negate.
        return mag == kMax + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
    }
    if (mag > kMax) {
        return std::nullopt;
    }
    return static_cast<int64_t>(mag);
}

std::optional<double> ParseFloat(std::string_view text) {
    bool neg = false;
    std::string_view body = text;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    if (EqualsLower(body, "inf") || EqualsLower(body, "infinity")) {
        return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (EqualsLower(body, "nan") && body.size() == text.size()) {  // no sign before NaN
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Keeps out forms that strtod would take, such as leading spaces or "0x10".
    if (!IsDecimalFloat(body)) {
        return std::nullopt;
    }
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string s(body);
    errno = 0;
    char* end = nullptr;
    const double v = ::strtod_l(s.c_str(), &end, CLocale());
    if (end != s.c_str() + s.size()) {
        return std::nullopt;
    }
    // ERANGE can also signal underflow, so the infinity test separates "1e999", refused, from
    // "1e-999", which gives 0.
    if (errno == ERANGE && std::isinf(v)) {
        return std::nullopt;  // beyond the largest double
    }
    return neg ? -v : v;
}

// The tolerance absorbs binary rounding: 0.29 scales to about 28.999999999999996 and passes as two
// decimals, while 1.005 lands near 100.5 and gives true.
bool hasMoreThanTwoDecimals(double x) {
    const double scaled = x * 100;
    return std::fabs(scaled - std::round(scaled)) > 0.001;
}

std::string CommaToPoint(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == ',') {
            c = '.';
        }
    }
    return out;
}

}  // namespace metier
