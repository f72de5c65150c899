/*
 * Turns values into the forms rules compare, reads rule arguments and builds the errors rules
 * return. A rule first asks AsText or AsNumber, where an empty optional means a kind it cannot
 * read, and a rule with an argument then calls ParseFloatArg or ParseIntArg. Refused values go
 * through Invalid, which ties the error to ErrInvalid; argument errors lack that identity. The
 * functions share no state in this file.
 */
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/validate/messages/messages.h"
#include "core/validate/rules/builtin.h"
#include "support/gofmt.h"
#include "support/utf8.h"

namespace validate::rules {

// The failure comes in translated and filled in. It is passed as an argument, not as the format,
// so a "%" in it stays plain text.
support::Error Invalid(const ValidationData& data, const std::string& failure) {
    return support::Error::Wrap(support::Sprintf("'%s' %s", data.Field, failure), {ErrInvalid});
}

namespace builtin {

namespace {

bool equalFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

support::Error syntaxError(std::string_view fn, const std::string& s) {
    return support::Errorf("strconv.%s: parsing %q: invalid syntax", fn, s);
}

support::Error rangeError(std::string_view fn, const std::string& s) {
    return support::Errorf("strconv.%s: parsing %q: value out of range", fn, s);
}

}  // namespace

// Bytes are taken over unchanged, without a check that they are UTF-8; code points are encoded one
// by one, so U+00E9 becomes two bytes.
std::optional<std::string> AsText(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (const auto* b = std::get_if<Bytes>(&v)) {
        return std::string(b->begin(), b->end());
    }
    if (const auto* r = std::get_if<std::u32string>(&v)) {
        std::string out;
        for (char32_t c : *r) {
            out += support::utf8::Encode(c);
        }
        return out;
    }
    return std::nullopt;
}

std::optional<double> AsNumber(const Value& v) {
    return std::visit(
        [](const auto& x) -> std::optional<double> {
            using T = std::decay_t<decltype(x)>;
            // Unsigned integers and bool are left out on purpose of this list and give no number.
            // An int64_t beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
            if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                          std::is_same_v<T, int64_t> || std::is_same_v<T, float> || std::is_same_v<T, double>) {
                return static_cast<double>(x);
            } else {
                return std::nullopt;
            }
        },
        v);
}

std::string Msg(std::string_view text) {
    return messages::Translate(text);
}

support::Error NoArgument(std::string_view example) {
    return support::Error::New(support::Sprintf("no argument found in the validation struct (eg '%s')", example));
}

support::Result<double> ParseFloatArg(const std::string& s) {
    std::string_view body = s;
    bool negative = false;
    // The sign is taken off by hand because from_chars refuses a leading "+"; it is put back on
    // return.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equalFold(body, "inf") || equalFold(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // The sizes differ when a sign was removed, so "nan" is read but "+nan" ends as a syntax
    // error.
    if (equalFold(body, "nan") && s.size() == body.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Stops a second sign, as in "+-5", which from_chars would otherwise accept.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) {
        return support::Fail(syntaxError("ParseFloat", s));
    }
    double v = 0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    // Unread characters mean bad syntax: "5x" stops at the "x". This comes before the range test,
    // so malformed text is never reported as out of range.
    if (res.ptr != body.data() + body.size()) {
        return support::Fail(syntaxError("ParseFloat", s));
    }
    if (res.ec == std::errc::result_out_of_range) {
        // Too large a number is refused; too small a one reads as (nearly) zero.
        v = std::strtod(std::string(body).c_str(), nullptr);
        if (std::isinf(v)) {
            return support::Fail(rangeError("ParseFloat", s));
        }
    } else if (res.ec != std::errc()) {
        return support::Fail(syntaxError("ParseFloat", s));
    }
    return negative ? -v : v;
}

support::Result<int64_t> ParseIntArg(const std::string& s) {
    std::string_view body = s;
    if (!body.empty() && body[0] == '+') {
        body.remove_prefix(1);
    }
    if (body.empty() || body[0] == '+' || (body[0] == '-' && body.size() == 1)) {
        return support::Fail(syntaxError("Atoi", s));
    }
    int64_t v = 0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), v, 10);
    if (res.ptr != body.data() + body.size()) {
        return support::Fail(syntaxError("Atoi", s));
    }
    // On overflow from_chars still moves past all the digits, so "9223372036854775808", one above
    // the largest int64_t, gets here and not into the syntax error above.
    if (res.ec == std::errc::result_out_of_range) {
        return support::Fail(rangeError("Atoi", s));
    }
    if (res.ec != std::errc()) {
        return support::Fail(syntaxError("Atoi", s));
    }
    return v;
}

}  // namespace builtin
}  // namespace validate::rules
