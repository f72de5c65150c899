/*
 * Walks a raw job byte by byte, gathering printable bytes until a command or control byte
 * interrupts them. The gathered run is then decoded and appended before the tag, which keeps text
 * and tags in job order. Two small tables tell how many argument bytes belong to a command; a
 * wrong count there would show arguments as text or swallow text as arguments.
 */
#include "receipt_text.h"

#include <iconv.h>

#include <fmt/format.h>

#include "printing/escpos/encode.h"
#include "printing/printconf/printconf.h"

namespace receipttext {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kGs = 0x1D;

// Text bytes of the printer's set as UTF-8; a byte the set lacks as a tag.
std::string Decode(std::string_view bytes, const std::string& encoding) {
    iconv_t cd = iconv_open("UTF-8", escpos::IconvName(encoding));
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(bytes);
    }
    std::string out;
    // Converting one byte at a time limits a failure to that byte, which becomes a tag such as
    // <0x81>, and the rest of the run still decodes.
    for (char ch : bytes) {
        char in = ch;
        char* src = &in;
        size_t inLeft = 1;
        char buf[8];
        char* dst = buf;
        size_t outLeft = sizeof buf;
        if (iconv(cd, &src, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            out += fmt::format("<0x{:02X}>", static_cast<unsigned char>(ch));
        } else {
            out.append(buf, static_cast<size_t>(dst - buf));
        }
    }
    iconv_close(cd);
    return out;
}

// How many argument bytes follow ESC c; -1: up to and with a NUL.
int EscArgs(unsigned char c) {
    switch (c) {
        case '@': return 0;
        case 'D': return -1;
        case 'p': return 3;
        case '!':
        case '-':
        case 'E':
        case 'G':
        case 'J':
        case 'M':
        case 'R':
        case 'a':
        case 'd':
        case 't':
        case '{': return 1;
        default: return 0;
    }
}

int GsArgs(unsigned char c, unsigned char next) {
    switch (c) {
        // Modes 65 and 66 carry one more byte after the mode, as in <GS V 66 0>.
        case 'V': return (next == 65 || next == 66) ? 2 : 1;
        case '!':
        case 'B':
        case 'H':
        case 'f':
        case 'h':
        case 'w': return 1;
        default: return 0;
    }
}

}  // namespace

std::string Render(std::string_view job, std::string_view encoding) {
    std::string enc = encoding.empty() ? printconf::DefaultProfile().Encoding : std::string(encoding);
    const bool fixed = !encoding.empty();
    std::string out;
    std::string text;
    auto flush = [&] {
        out += Decode(text, enc);
        text.clear();
    };
    size_t i = 0;
    while (i < job.size()) {
        const auto c = static_cast<unsigned char>(job[i]);
        // An ESC or GS that ends the job has no command byte; it falls through and is shown as
        // <0x1B> or <0x1D>.
        if ((c == kEsc || c == kGs) && i + 1 < job.size()) {
            // Text before the command must be decoded now, since an ESC t may change enc for what
            // follows.
            flush();
            const auto cmd = static_cast<unsigned char>(job[i + 1]);
            const unsigned char next = i + 2 < job.size() ? static_cast<unsigned char>(job[i + 2]) : 0;
            int args = c == kEsc ? EscArgs(cmd) : GsArgs(cmd, next);
            std::string tag = fmt::format("<{} {}", c == kEsc ? "ESC" : "GS", static_cast<char>(cmd));
            i += 2;
            // A negative count runs through the first NUL, so ESC D 8 16 0 gives <ESC D 8 16 0>; a
            // job cut short closes the tag with the bytes it has.
            while (i < job.size() && args != 0) {
                const auto a = static_cast<unsigned char>(job[i++]);
                tag += fmt::format(" {}", a);
                if (args < 0 ? a == 0 : --args == 0) {
                    break;
                }
            }
            out += tag + ">";
            if (c == kEsc && cmd == 't' && !fixed) {
                const int table = static_cast<unsigned char>(job[i - 1]);
                // The first profile with this table number wins; with no match the current set
                // stays in use.
                for (const auto& p : printconf::Profiles()) {
                    if (p.EscCodePage == table) {
                        enc = p.Encoding;
                        break;
                    }
                }
            }
            continue;
        }
        if (c == '\n' || c == '\t' || c >= 0x20) {
            // DEL passes the test for printable bytes above, so it is singled out here.
            if (c == 0x7F) {
                flush();
                out += "<DEL>";
            } else {
                text += static_cast<char>(c);
            }
        } else {
            flush();
            out += fmt::format("<0x{:02X}>", c);
        }
        ++i;
    }
    flush();
    return out;
}

}  // namespace receipttext
