/*
 * Formats text in the manner of Go's fmt package. VSprintf walks the format string, parses the
 * flags, width and precision of each verb into a Spec and passes it with the next argument to
 * FormatOne, which converts by the argument's kind and usually finishes in Pad. Mistakes in a
 * format do not fail the call; they show in the output as marks that begin with "%!". Quote and
 * FormatFloatShortest serve the verbs here and can also be called on their own.
 */
#include "support/gofmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "support/utf8.h"

namespace support {

namespace {

// What stands between '%' and the verb. Here -1 means "not given", which differs from 0: "%.0s"
// cuts the text to nothing, while "%s" leaves it whole.
struct Spec {
    bool minus = false;
    bool plus = false;
    bool sharp = false;
    bool zero = false;
    bool space = false;
    int width = -1;
    int precision = -1;
};

// Fills the body up to the width, which is compared with utf8::Count and not with the byte length.
// A width of -1 is never above the length, so the body goes out as it is. The minus flag wins over
// the zero flag, and zeros are used only for numeric bodies: "-42" with width 6 and the zero flag
// has a fill of 3 and gives "-00042".
void Pad(std::string& out, std::string_view body, const Spec& spec, bool numeric) {
    const auto len = static_cast<int>(utf8::Count(body));
    if (spec.width <= len) {
        out += body;
        return;
    }
    const auto fill = static_cast<size_t>(spec.width - len);
    if (spec.minus) {
        out += body;
        out.append(fill, ' ');
    } else if (spec.zero && numeric) {
        // Zeros go after any sign.
        size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        out += body.substr(0, sign);
        out.append(fill, '0');
        out += body.substr(sign);
    } else {
        out.append(fill, ' ');
        out += body;
    }
}

// The plus flag wins over the space flag. Zero counts as positive, so it gives "+0" with plus.
std::string SignedText(int64_t v, const Spec& spec) {
    std::string s = std::to_string(v);
    if (v >= 0 && spec.plus) {
        s = std::string("+") + s;
    } else if (v >= 0 && spec.space) {
        s = std::string(" ") + s;
    }
    return s;
}

std::string FixedText(double v, int precision, const Spec& spec) {
    if (std::isnan(v)) {
        return "NaN";
    }
    // Infinity carries its sign even without the plus flag, and returns before the flags could add
    // a second one.
    if (std::isinf(v)) {
        return v > 0 ? "+Inf" : "-Inf";
    }
    std::string s = fmt::format("{:.{}f}", v, precision);
    // Looks at the text and not at v < 0, because negative zero also prints with a minus and must
    // not get another sign.
    if (!s.starts_with('-') && spec.plus) {
        s = std::string("+") + s;
    } else if (!s.starts_with('-') && spec.space) {
        s = std::string(" ") + s;
    }
    return s;
}

std::string HexText(std::string_view bytes, bool upper) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const char* digits = upper ? kUpper : kLower;
    std::string s;
    // The bytes must be unsigned: a negative char would index outside the digit table. 0xAF gives
    // 10 and 15, so "af".
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 0xF];
    }
    return s;
}

// The type name shown in the marks for misused verbs and for extra arguments.
std::string KindName(const FmtArg& a) {
    switch (a.kind()) {
        case FmtArg::Kind::Int: return "int";
        case FmtArg::Kind::Uint: return "uint";
        case FmtArg::Kind::Float: return "float64";
        case FmtArg::Kind::Bool: return "bool";
        case FmtArg::Kind::Text: return "string";
        case FmtArg::Kind::Err: return "error";
        case FmtArg::Kind::Custom: return "value";
    }
    return "value";
}

// The argument's text with no flag, width or precision applied. FormatOne builds on it for several
// verbs, and the marks use it to show the value. A success Error reads "<nil>".
std::string PlainText(const FmtArg& a) {
    switch (a.kind()) {
        case FmtArg::Kind::Int: return std::to_string(a.i());
        case FmtArg::Kind::Uint: return std::to_string(a.u());
        case FmtArg::Kind::Float: return FormatFloatShortest(a.f());
        case FmtArg::Kind::Bool: return a.b() ? "true" : "false";
        case FmtArg::Kind::Text:
        case FmtArg::Kind::Custom: return std::string(a.text());
        case FmtArg::Kind::Err: return a.err()->ok() ? "<nil>" : a.err()->message();
    }
    return {};
}

// Shows the verb, the kind and the value: 'd' with the text "hi" gives "%!d(string=hi)".
std::string BadVerb(char verb, const FmtArg& a) {
    return fmt::format("%!{}({}={})", verb, KindName(a), PlainText(a));
}

std::string CutChars(std::string_view s, int precision) {
    // Without this test, -1 would turn into a huge size_t in the cast below.
    if (precision < 0) {
        return std::string(s);
    }
    return std::string(utf8::Cut(s, static_cast<size_t>(precision)));
}

// Formats one verb; gives false when the verb does not fit the argument.
std::string FormatOne(char verb, const Spec& spec, const FmtArg& a, std::vector<Error>* wrapped) {
    // A verb that does not fit the argument returns the BadVerb mark, without padding, in place of
    // the value.
    std::string out;
    using K = FmtArg::Kind;
    switch (verb) {
        case 'v':
            // The sharp form quotes text and takes go_text from custom values. Other kinds print
            // plainly, and since numeric is false the zero flag pads with spaces.
            if (spec.sharp) {
                if (a.kind() == K::Text) {
                    Pad(out, Quote(a.text()), spec, false);
                } else if (a.kind() == K::Custom) {
                    Pad(out, a.go_text(), spec, false);
                } else {
                    Pad(out, PlainText(a), spec, false);
                }
                return out;
            }
            if (a.kind() == K::Int) {
                Pad(out, SignedText(a.i(), spec), spec, true);
            } else if (a.kind() == K::Float) {
                std::string s = FormatFloatShortest(a.f());
                // The test for '+' keeps infinity from becoming "++Inf".
                if (spec.plus && !s.starts_with('-') && !s.starts_with('+')) {
                    s = std::string("+") + s;
                }
                Pad(out, s, spec, true);
            } else if (a.kind() == K::Text || a.kind() == K::Custom) {
                Pad(out, CutChars(a.text(), spec.precision), spec, false);
            } else {
                // Uint, Bool and Err arrive here; of these only Uint may be padded with zeros.
                Pad(out, PlainText(a), spec, a.kind() == K::Uint);
            }
            return out;
        case 's':
            if (a.kind() == K::Text || a.kind() == K::Custom || a.kind() == K::Err) {
                Pad(out, CutChars(PlainText(a), spec.precision), spec, false);
                return out;
            }
            return BadVerb(verb, a);
        case 'w':
            if (a.kind() == K::Err) {
                // Only real errors are collected, in the order of their verbs. With a null list
                // the text is formatted all the same.
                if (wrapped != nullptr && !a.err()->ok()) {
                    wrapped->push_back(*a.err());
                }
                if (a.err()->ok()) {
                    return "%!w(<nil>)";
                }
                Pad(out, a.err()->message(), spec, false);
                return out;
            }
            return BadVerb(verb, a);
        case 'q':
            if (a.kind() == K::Text || a.kind() == K::Custom || a.kind() == K::Err) {
                // The cut comes before the quoting, so the precision counts neither the quotes nor
                // the escapes: "%.2q" of abc gives "ab" inside quotes.
                Pad(out, Quote(CutChars(PlainText(a), spec.precision)), spec, false);
                return out;
            }
            return BadVerb(verb, a);
        case 'd':
            if (a.kind() == K::Int) {
                Pad(out, SignedText(a.i(), spec), spec, true);
                return out;
            }
            if (a.kind() == K::Uint) {
                Pad(out, std::to_string(a.u()), spec, true);
                return out;
            }
            return BadVerb(verb, a);
        case 'f':
        case 'F':
            if (a.kind() == K::Float) {
                // Six decimals when no precision is given: 1.5 gives "1.500000".
                Pad(out, FixedText(a.f(), spec.precision < 0 ? 6 : spec.precision, spec), spec, true);
                return out;
            }
            return BadVerb(verb, a);
        case 'x':
        case 'X': {
            const bool upper = verb == 'X';
            if (a.kind() == K::Int || a.kind() == K::Uint) {
                const bool neg = a.kind() == K::Int && a.i() < 0;
                // The magnitude is taken in unsigned arithmetic because the smallest int64_t has
                // no positive counterpart; for -2^63 this gives 2^63 without overflow.
                const uint64_t mag = a.kind() == K::Uint ? a.u()
                                     : neg               ? static_cast<uint64_t>(0) - static_cast<uint64_t>(a.i())
                                                         : static_cast<uint64_t>(a.i());
                std::string s = upper ? fmt::format("{:X}", mag) : fmt::format("{:x}", mag);
                if (spec.sharp) {
                    s = std::string(upper ? "0X" : "0x") + s;
                }
                // The sign goes on after the prefix, so -255 gives "-ff", or "-0xff" with the
                // sharp flag.
                if (neg) {
                    s = std::string("-") + s;
                }
                Pad(out, s, spec, true);
                return out;
            }
            if (a.kind() == K::Text || a.kind() == K::Custom) {
                // Text is dumped byte by byte: "Hi" gives "4869".
                Pad(out, HexText(a.text(), upper), spec, false);
                return out;
            }
            return BadVerb(verb, a);
        }
        case 'c':
            if (a.kind() == K::Int || a.kind() == K::Uint) {
                const auto cp = a.kind() == K::Int ? static_cast<uint32_t>(a.i()) : static_cast<uint32_t>(a.u());
                Pad(out, utf8::Encode(cp), spec, false);
                return out;
            }
            return BadVerb(verb, a);
        case 't':
            if (a.kind() == K::Bool) {
                Pad(out, a.b() ? "true" : "false", spec, false);
                return out;
            }
            return BadVerb(verb, a);
        // An unknown verb has used up its argument too, so the verbs after it stay in step with
        // theirs.
        default: return BadVerb(verb, a);
    }
}

}  // namespace

// Takes the fewest digits that read back as the same double and places the decimal point itself,
// by the exponent.
std::string FormatFloatShortest(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "+Inf" : "-Inf";
    }
    // Both zeros compare equal to 0, so only signbit can tell them apart.
    if (v == 0) {
        return std::signbit(v) ? "-0" : "0";
    }
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]XX
    char buf[64];
    // The longest shortest form of a double has about 24 characters, so the buffer cannot run out
    // and the error code needs no check.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool neg = sci[0] == '-';
    const size_t start = neg ? 1 : 0;
    const size_t epos = sci.find('e');
    std::string digits;
    for (size_t i = start; i < epos; ++i) {
        if (sci[i] != '.') {
            digits += sci[i];
        }
    }
    const int exp = std::stoi(sci.substr(epos + 1));
    std::string out = neg ? "-" : "";
    // Exponents from -4 to 5 are written out in full: 123456 stays "123456", while 1234567 has
    // exponent 6 and gives "1.234567e+06".
    if (exp < -4 || exp >= 6) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exp < 0 ? "e-" : "e+";
        const int mag = exp < 0 ? -exp : exp;
        // The exponent has at least two digits, as in "1e-05".
        if (mag < 10) {
            out += '0';
        }
        out += std::to_string(mag);
        return out;
    }
    if (exp < 0) {
        out += "0.";
        // For 0.00123 the digits are "123" and the exponent is -3, so two zeros follow the point.
        out.append(static_cast<size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    // The number of digits before the point. 1500 has digits "15" and exponent 3, so two zeros
    // fill up to four places; 12.5 has "125" and exponent 1, so the point goes after two digits.
    const auto intDigits = static_cast<size_t>(exp + 1);
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out += digits.substr(0, intDigits);
        out += '.';
        out += digits.substr(intDigits);
    }
    return out;
}

std::string Quote(std::string_view s) {
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // In UTF-8 a byte below 0x80 is always a whole character, so it can be handled without
        // decoding.
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\a': out += "\\a"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\v': out += "\\v"; break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        out += fmt::format("\\x{:02x}", c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        const auto [cp, len] = utf8::DecodeAt(s, i);
        if (len == 1 && cp == utf8::kInvalid) {
            // A byte that does not decode is shown by its hex value, which keeps it visible in the
            // output.
            out += fmt::format("\\x{:02x}", c);
        } else if (cp < 0xA0 || cp == 0xAD || cp == 0x2028 || cp == 0x2029 || (cp >= 0xE000 && cp <= 0xF8FF)) {
            out += cp > 0xFFFF ? fmt::format("\\U{:08x}", static_cast<uint32_t>(cp))
                               : fmt::format("\\u{:04x}", static_cast<uint32_t>(cp));
        } else {
            out += s.substr(i, len);
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string VSprintf(std::string_view format, const std::vector<FmtArg>& args, std::vector<Error>* wrapped) {
    std::string out;
    // Sixteen bytes for each argument is only an estimate; the string grows when it needs more.
    out.reserve(format.size() + 16 * args.size());
    size_t argi = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= format.size()) {
            out += "%!(NOVERB)";
            break;
        }
        Spec spec;
        // Flags may come in any order and repeat. A leading '0' is taken here as a flag, so "%05d"
        // means zero fill with width 5.
        for (; i < format.size(); ++i) {
            const char f = format[i];
            if (f == '-') {
                spec.minus = true;
            } else if (f == '+') {
                spec.plus = true;
            } else if (f == '#') {
                spec.sharp = true;
            } else if (f == '0') {
                spec.zero = true;
            } else if (f == ' ') {
                spec.space = true;
            } else {
                break;
            }
        }
        // Leaves the target alone when there are no digits, so -1 survives. The limit on n ends
        // the loop below 1000000, before an int could overflow.
        auto readNumber = [&](int& target) {
            int n = 0;
            bool any = false;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9' && n < 100000) {
                n = n * 10 + (format[i] - '0');
                ++i;
                any = true;
            }
            if (any) {
                target = n;
            }
            return any;
        };
        readNumber(spec.width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(spec.precision)) {
                // A point without digits means precision 0, so "%.f" prints no decimals.
                spec.precision = 0;
            }
        }
        if (i >= format.size()) {
            out += "%!(NOVERB)";
            break;
        }
        const char verb = format[i++];
        // "%%" uses up no argument.
        if (verb == '%') {
            out += '%';
            continue;
        }
        if (argi >= args.size()) {
            // "%d %d" with the single argument 7 gives "7 %!d(MISSING)".
            out += fmt::format("%!{}(MISSING)", verb);
            continue;
        }
        out += FormatOne(verb, spec, args[argi++], wrapped);
    }
    // Arguments that no verb used are listed at the end: "%d" with 1 and "a" gives "1%!(EXTRA
    // string=a)". An error among them is shown but not added to wrapped.
    if (argi < args.size()) {
        out += "%!(EXTRA ";
        for (size_t k = argi; k < args.size(); ++k) {
            if (k > argi) {
                out += ", ";
            }
            out += KindName(args[k]) + "=" + PlainText(args[k]);
        }
        out += ")";
    }
    return out;
}

}  // namespace support
