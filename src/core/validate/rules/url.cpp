// A web-address reader with the usual rules of URL parsers: a scheme made of a
// letter then letters, digits, "+", "-" or "."; an authority after "//" with an
// optional user part and a host whose characters and port are checked; valid
// percent escapes everywhere; no control characters.

#include <string>

#include "core/validate/rules/builtin.h"
#include "support/gofmt.h"

namespace validate::rules::builtin {

namespace {

// The part of the address a text comes from, which decides the bytes and escapes unescape accepts.
// The query has no mode, as ParseURL cuts it off without reading it.
enum class Mode { Path, Host, Zone, UserPassword, Fragment };

bool isAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the digit with isHex; any other character would fall through to the
// last line and give a meaningless number.
int unhex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c - 'A' + 10;
}

// True means that the byte may not stand as it is in that part. unescape relies on this to refuse
// characters in a host or zone.
bool shouldEscape(unsigned char c, Mode mode) {
    if (isAlnum(c)) {
        return false;
    }
    // A host arrives here whole, with its port and brackets, so ":" and "[" "]" have to be free:
    // "[::1]:80" would be refused otherwise.
    if (mode == Mode::Host || mode == Mode::Zone) {
        switch (c) {
            case '!':
            case '$':
            case '&':
            case '\'':
            case '(':
            case ')':
            case '*':
            case '+':
            case ',':
            case ';':
            case '=':
            case ':':
            case '[':
            case ']':
            case '<':
            case '>':
            case '"': return false;
            default: break;
        }
    }
    switch (c) {
        case '-':
        case '_':
        case '.':
        case '~': return false;
        case '$':
        case '&':
        case '+':
        case ',':
        case '/':
        case ':':
        case ';':
        case '=':
        case '?':
        case '@':
            switch (mode) {
                case Mode::Path: return c == '?';
                case Mode::UserPassword: return c == '@' || c == '/' || c == '?' || c == ':';
                case Mode::Fragment: return false;
                // Host and Zone leave the switch here for what the first list did not free, namely
                // "/", "?" and "@", and so reach the final true.
                default: break;
            }
            break;
        default: break;
    }
    if (mode == Mode::Fragment) {
        switch (c) {
            case '!':
            case '(':
            case ')':
            case '*': return false;
            default: break;
        }
    }
    return true;
}

support::Error escapeError(std::string_view s) {
    return support::Errorf("invalid URL escape %q", s);
}

// Decodes percent escapes, refusing what the part may not hold.
support::Result<std::string> unescape(std::string_view s, Mode mode) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            // Two digits must follow the "%". The length test comes first and keeps the two index
            // reads within the text: for "%4", 0 + 2 >= 2 refuses it.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
                return support::Fail(escapeError(s.substr(i, std::min<size_t>(3, s.size() - i))));
            }
            const std::string_view esc = s.substr(i, 3);
            // For example "%2F" gives 2 * 16 + 15 = 47, which is "/".
            const int v = unhex(s[i + 1]) * 16 + unhex(s[i + 2]);
            // A first digit below 8 means an ASCII byte, which a host must write plainly: "%41" is
            // refused while "%C3" is decoded. "%25" is the exception.
            if (mode == Mode::Host && unhex(s[i + 1]) < 8 && esc != "%25") {
                return support::Fail(escapeError(esc));
            }
            // A zone may escape what could stand plainly in a host, and also a blank or "%": "%20"
            // is decoded, "%2F" refused.
            if (mode == Mode::Zone && esc != "%25" && v != ' ' &&
                shouldEscape(static_cast<unsigned char>(v), Mode::Host)) {
                return support::Fail(escapeError(esc));
            }
            out += static_cast<char>(v);
            i += 3;
            continue;
        }
        // Bytes from 0x80 up pass unescaped, so a host may hold UTF-8 letters directly.
        if ((mode == Mode::Host || mode == Mode::Zone) && c < 0x80 && c != '+' && shouldEscape(c, mode)) {
            return support::Fail(support::Errorf("invalid character %q in host name", s.substr(i, 1)));
        }
        out += static_cast<char>(c);
        ++i;
    }
    return out;
}

// The port comes with its colon. Nothing at all, or a colon with no digits after it, is accepted
// as well.
bool validOptionalPort(std::string_view port) {
    if (port.empty()) {
        return true;
    }
    if (port[0] != ':') {
        return false;
    }
    for (char c : port.substr(1)) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Runs before decoding, so "%" is let through here and its digits are left to unescape. "@" is
// allowed because parseAuthority splits at the last one, leaving earlier ones in the user part.
bool validUserinfo(std::string_view s) {
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAlnum(c)) {
            continue;
        }
        switch (c) {
            case '-':
            case '.':
            case '_':
            case ':':
            case '~':
            case '!':
            case '$':
            case '&':
            case '\'':
            case '(':
            case ')':
            case '*':
            case '+':
            case ',':
            case ';':
            case '=':
            case '%':
            case '@': continue;
            default: return false;
        }
    }
    return true;
}

// Checks the port but leaves it in the result, so "example.com:80" comes back whole. Brackets are
// kept too.
support::Result<std::string> parseHost(std::string_view host) {
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.rfind(']');
        if (close == std::string_view::npos) {
            return support::Fail(support::Error::New("missing ']' in host"));
        }
        // What follows the bracket must be a port or nothing; colons inside the brackets belong to
        // the address and are not looked at as a port.
        const std::string_view colonPort = host.substr(close + 1);
        if (!validOptionalPort(colonPort)) {
            return support::Fail(support::Errorf("invalid port %q after host", colonPort));
        }
        // "%25" starts a zone, which has looser escape rules. "[fe80::1%25en0]:80" is read as
        // "[fe80::1", "%25en0" and "]:80", and joins to "[fe80::1%en0]:80".
        const size_t zone = host.substr(0, close).find("%25");
        if (zone != std::string_view::npos) {
            auto h1 = unescape(host.substr(0, zone), Mode::Host);
            auto h2 = unescape(host.substr(zone, close - zone), Mode::Zone);
            auto h3 = unescape(host.substr(close), Mode::Host);
            if (!h1 || !h2 || !h3) {
                return support::Fail(!h1 ? h1.error() : !h2 ? h2.error() : h3.error());
            }
            return *h1 + *h2 + *h3;
        }
    } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        const std::string_view colonPort = host.substr(colon);
        if (!validOptionalPort(colonPort)) {
            return support::Fail(support::Errorf("invalid port %q after host", colonPort));
        }
    }
    return unescape(host, Mode::Host);
}

support::Result<std::string> parseAuthority(std::string_view authority) {
    // The last "@" ends the user part: in "a@b@host" the user is "a@b".
    const size_t at = authority.rfind('@');
    auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!host || at == std::string_view::npos) {
        return host;
    }
    const std::string_view userinfo = authority.substr(0, at);
    if (!validUserinfo(userinfo)) {
        return support::Fail(support::Error::New("net/url: invalid userinfo"));
    }
    const size_t colon = userinfo.find(':');
    // The decoded user and password are thrown away; they are read just to refuse bad escapes.
    // Without a colon, substr takes the whole user part.
    if (auto u = unescape(userinfo.substr(0, colon), Mode::UserPassword); !u) {
        return support::Fail(u.error());
    }
    if (colon != std::string_view::npos) {
        if (auto p = unescape(userinfo.substr(colon + 1), Mode::UserPassword); !p) {
            return support::Fail(p.error());
        }
    }
    return host;
}

}  // namespace

support::Result<ParsedURL> ParseURL(std::string_view raw) {
    const size_t hash = raw.find('#');
    const std::string_view u = raw.substr(0, hash);
    for (char ch : u) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            return support::Fail(support::Error::New("net/url: invalid control character in URL"));
        }
    }
    ParsedURL out;
    // A lone "*" parses with an empty scheme and host, which checkURL then refuses.
    if (u == "*") {
        return out;
    }
    // The scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    std::string_view rest = u;
    for (size_t i = 0; i < u.size(); ++i) {
        const char c = u[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            // A scheme cannot begin with a digit or sign; leaving the loop here keeps rest as the
            // full text, to be read without a scheme.
            if (i == 0) {
                break;
            }
            continue;
        }
        if (c == ':') {
            if (i == 0) {
                return support::Fail(support::Error::New("missing protocol scheme"));
            }
            out.scheme = std::string(u.substr(0, i));
            rest = u.substr(i + 1);
        }
        break;
    }
    for (char& c : out.scheme) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The query goes before any search for "/" or ":", so that those inside it do not count:
    // "x?u=a:b" leaves "x".
    if (!rest.empty() && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
        rest.remove_suffix(1);
    } else if (const size_t q = rest.find('?'); q != std::string_view::npos) {
        rest = rest.substr(0, q);
    }
    if (!rest.starts_with('/')) {
        if (!out.scheme.empty()) {
            return out;  // an opaque address such as mailto:x@y
        }
        // Without a scheme, a colon before the first "/" is ambiguous: "a_b:c" is refused, "a/b:c"
        // is a plain path.
        const size_t slash = rest.find('/');
        if (rest.substr(0, slash).find(':') != std::string_view::npos) {
            return support::Fail(support::Error::New("first path segment in URL cannot contain colon"));
        }
    }
    if ((!out.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
        std::string_view authority = rest.substr(2);
        const size_t slash = authority.find('/');
        // rest must be taken before authority is shortened on the next line: "example.com/a"
        // splits into "/a" and "example.com".
        rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
        authority = authority.substr(0, slash);
        auto host = parseAuthority(authority);
        if (!host) {
            return support::Fail(host.error());
        }
        out.host = std::move(*host);
    }
    if (auto path = unescape(rest, Mode::Path); !path) {
        return support::Fail(path.error());
    }
    // The test for npos is needed because npos + 1 wraps to 0, which would read the whole address
    // as a fragment.
    if (hash != std::string_view::npos) {
        if (auto frag = unescape(raw.substr(hash + 1), Mode::Fragment); !frag) {
            return support::Fail(frag.error());
        }
    }
    return out;
}

}  // namespace validate::rules::builtin
