// Rules that match texts against patterns: e-mail address, regular expression,
// web address and UUID. Patterns use the RE2 syntax and semantics.

#include <re2/re2.h>

#include <memory>

#include "core/validate/rules/builtin.h"
#include "support/gofmt.h"

namespace validate::rules::builtin {

namespace {

// Case-insensitive and not anchored: it matches anywhere in the text.
constexpr const char* kEmailPattern =
    "(?i)[A-Z0-9!#$%&'*+/=?^_{|}~-]+(?:\\.[A-Z0-9!#$%&'*+/=?^_{|}~-]+)*@(?:[A-Z0-9](?:[A-Z0-9-]*[A-Z0-9])?\\.)+"
    "[A-Z0-9](?:[A-Z0-9-]*[A-Z0-9])?";

// Anchored at both ends; the groups take any lower-case letter, not only
// hexadecimal digits.
constexpr const char* kUUIDPattern =
    "^(urn\\:uuid\\:)?\\{?([a-z0-9]{8})-([a-z0-9]{4})-([1-5][a-z0-9]{3})-([a-z0-9]{4})-([a-z0-9]{12})\\}?$";

// RE2 logs patterns it cannot compile by default. That is turned off because checkRegexp compiles
// patterns from tags and hands the problem back as an error.
RE2::Options quietOptions() {
    RE2::Options o;
    o.set_log_errors(false);
    return o;
}

// Compiled on first use and kept for the life of the program. Initialising a local static is
// thread-safe, and a const RE2 may be matched from several threads at once.
const RE2& emailRE() {
    static const RE2 re(kEmailPattern, quietOptions());
    return re;
}

const RE2& uuidRE() {
    static const RE2 re(kUUIDPattern, quietOptions());
    return re;
}

template <class Check>
ValidatorFunc textRule(Check check) {
    // The wrapper settles the kind of the value, so a check receives text and can go straight to
    // its own test. The ValidationData it passes lives just for the call, so a check must not keep
    // the reference.
    return [check](const std::string& field, const Value& value, const std::vector<std::string>& args) {
        const ValidationData data{field, value, args};
        const auto text = AsText(value);
        if (!text) {
            return Invalid(data, Msg("is not a string"));
        }
        return check(data, *text);
    };
}

support::Error checkRegexp(const ValidationData& data, const std::string& text) {
    if (data.Args.empty()) {
        return NoArgument("Regexp:/^\\s+$/");
    }
    const std::string& arg = data.Args[0];
    // Two delimiters are the least the argument can hold; without this test the length size() - 2
    // below would wrap around for a shorter one.
    if (arg.size() < 2) {
        return support::Errorf("invalid regular expression argument %q (eg 'Regexp:/^\\s+$/')", arg);
    }
    // Drops the first and last character, whatever they are: "/^a+$/" becomes "^a+$". The pattern
    // is compiled anew on each call.
    const RE2 re(arg.substr(1, arg.size() - 2), quietOptions());
    if (!re.ok()) {
        return support::Errorf("error parsing regexp: %s", re.error());
    }
    // A match anywhere is enough: "/b/" accepts "abc". A tag that means the whole text must anchor
    // its pattern with "^" and "$".
    if (!RE2::PartialMatch(text, re)) {
        return Invalid(data, Msg("doesn't match regular expression"));
    }
    return {};
}

support::Error checkURL(const ValidationData& data, const std::string& text) {
    auto u = ParseURL(text);
    if (!u) {
        return Invalid(data, Msg("is not a valid URL"));
    }
    if (u->scheme != "http" && u->scheme != "https") {
        return Invalid(data, support::Sprintf(Msg("has an invalid scheme '%s'"), u->scheme));
    }
    if (u->host.empty() || u->host.find('\\') != std::string::npos) {
        return Invalid(data, support::Sprintf(Msg("has an invalid host '%s'"), u->host));
    }
    return {};
}

}  // namespace

void RegisterPattern(const AddFn& add) {
    add("Email", textRule([](const ValidationData& data, const std::string& text) {
            if (!RE2::PartialMatch(text, emailRE())) {
                return Invalid(data, Msg("is not a valid email address"));
            }
            return support::Error{};
        }));
    add("Regexp", textRule(checkRegexp));
    add("URL", textRule(checkURL));
    add("UUID", textRule([](const ValidationData& data, const std::string& text) {
            // The pattern's own anchors make this a test of the whole text. It has no case
            // folding, so upper-case digits are refused.
            if (!RE2::PartialMatch(text, uuidRE())) {
                return Invalid(data, Msg("is an invalid UUID"));
            }
            return support::Error{};
        }));
}

}  // namespace validate::rules::builtin
