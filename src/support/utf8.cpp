/*
 * Walks, cuts, compares and re-cases UTF-8 text one character at a time, with DecodeAt as the one
 * place that decides how many bytes a character takes. Count, Cut, EqualFold and TrimSpace advance
 * by the length it gives, so a broken byte moves them on by one and their loops still end. Case
 * mapping above ASCII goes through a C.UTF-8 locale that is created on first use and shared from
 * then on.
 */
#include "support/utf8.h"

#include <clocale>
#include <cwctype>

#include <locale.h>

namespace support::utf8 {

Decoded DecodeAt(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards only values above 0x10FFFF, so
    // they fall to the invalid branch together with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return {kInvalid, 1};
    }
    if (i + len > s.size()) {
        return {kInvalid, 1};
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return {kInvalid, 1};
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, below the minimum of 0x800,
    // ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {kInvalid, 1};
    }
    return {cp, len};
}

std::string Encode(char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kInvalid;
    }
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

size_t Count(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += DecodeAt(s, i).len) {
        ++n;
    }
    return n;
}

std::string_view Cut(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) {
        i += DecodeAt(s, i).len;
    }
    return s.substr(0, i);
}

std::string_view First(std::string_view s) {
    return Cut(s, 1);
}

namespace {
locale_t Utf8Locale() {
    static const locale_t loc = [] {
        // newlocale gives null when the system has no such locale; ToUpper and ToLower then return
        // characters above ASCII unchanged.
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}
}  // namespace

char32_t ToUpper(char32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    }
    locale_t loc = Utf8Locale();
    return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc)) : cp;
}

char32_t ToLower(char32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    }
    locale_t loc = Utf8Locale();
    return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp;
}

std::string UpperFirst(std::string_view s) {
    if (s.empty()) {
        return {};
    }
    const auto [cp, len] = DecodeAt(s, 0);
    // A genuine U+FFFD also decodes to kInvalid but takes three bytes, so the length tells it from
    // a broken byte, which must stay as it is.
    if (cp == kInvalid && len == 1) {
        return std::string(s);
    }
    return Encode(ToUpper(cp)) + std::string(s.substr(len));
}

bool EqualFold(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto da = DecodeAt(a, i);
        const auto db = DecodeAt(b, j);
        // Broken bytes are compared raw, since FF and FE both decode to kInvalid and would
        // otherwise count as equal.
        if (da.cp == kInvalid || db.cp == kInvalid) {
            if (a.substr(i, da.len) != b.substr(j, db.len)) {
                return false;
            }
        } else if (da.cp != db.cp && ToLower(da.cp) != ToLower(db.cp) && ToUpper(da.cp) != ToUpper(db.cp)) {
            return false;
        }
        i += da.len;
        j += db.len;
    }
    // When one text is a prefix of the other, the loop ends with characters left over and the
    // result is false.
    return i == a.size() && j == b.size();
}

bool IsSpace(char32_t cp) {
    switch (cp) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view TrimSpace(std::string_view s) {
    size_t b = 0;
    while (b < s.size()) {
        const auto d = DecodeAt(s, b);
        if (!IsSpace(d.cp)) {
            break;
        }
        b += d.len;
    }
    size_t e = s.size();
    while (e > b) {
        // Step back to the start of the last character.
        size_t start = e - 1;
        // The limit of four bytes is the longest sequence; U+3000 (E3 80 80) is reached by
        // stepping back twice.
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && e - start < 4) {
            --start;
        }
        const auto d = DecodeAt(s, start);
        // The decoded character must end exactly at e. In a blank followed by a stray 80, the step
        // back lands on the blank, whose length of 1 falls short of e, so trimming stops there.
        if (start + d.len != e || !IsSpace(d.cp)) {
            break;
        }
        e = start;
    }
    return s.substr(b, e - b);
}

}  // namespace support::utf8
