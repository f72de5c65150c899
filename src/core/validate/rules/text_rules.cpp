// Rules on texts. Lengths are counted in bytes of the UTF-8 text.

#include <cstdint>

#include "core/validate/rules/builtin.h"
#include "support/gofmt.h"

namespace validate::rules::builtin {

namespace {

// ASCII letters alone count, whatever the locale. Each byte of a multi-byte UTF-8 letter falls
// outside both ranges, so "é" is not alphabetic here.
bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

template <class Pred>
ValidatorFunc charsRule(Pred ok, const char* failure) {
    return [ok, failure](const std::string& field, const Value& value, const std::vector<std::string>& args) {
        const ValidationData data{field, value, args};
        const auto text = AsText(value);
        if (!text) {
            return Invalid(data, Msg("is not a string"));
        }
        // An empty text has no character to refuse and passes; a tag that wants content adds
        // NotEmpty.
        for (char c : *text) {
            if (!ok(c)) {
                return Invalid(data, Msg(failure));
            }
        }
        return support::Error{};
    };
}

// A rule comparing the text's length with its whole-number argument.
template <class Fails>
ValidatorFunc lengthRule(const char* example, Fails fails, const char* failureFormat) {
    return [=](const std::string& field, const Value& value, const std::vector<std::string>& args) {
        const ValidationData data{field, value, args};
        const auto text = AsText(value);
        if (!text) {
            return Invalid(data, Msg("is not a string"));
        }
        if (args.empty()) {
            return NoArgument(example);
        }
        // The argument must be digits with an optional sign and nothing around them: "Length: 5"
        // keeps its blank and yields a syntax error, not a length of 5.
        auto n = ParseIntArg(args[0]);
        if (!n) {
            return n.error();
        }
        // The size is cast to a signed type so that a negative argument compares as expected: with
        // "MinLength:-1", 0 < -1 is false and even an empty text passes.
        if (fails(static_cast<int64_t>(text->size()), *n)) {
            // Translation comes before formatting, so the translated text must keep the
            // placeholder for the number.
            return Invalid(data, support::Sprintf(Msg(failureFormat), *n));
        }
        return support::Error{};
    };
}

}  // namespace

// As in the number rules, the length predicates state when a text fails. With "Length:5", "héllo"
// is refused: "é" takes two bytes, so the length is 6.
void RegisterText(const AddFn& add) {
    add("Alpha", charsRule(isAlpha, "contains non-alphabetic characters"));
    add("Alphanumeric",
        charsRule([](char c) { return isAlpha(c) || isDigit(c); }, "contains non-alphanumeric characters"));
    add("Length", lengthRule(
                      "Length:5", [](int64_t len, int64_t n) { return len != n; }, "must be %d characters long"));
    add("MaxLength", lengthRule(
                         "MaxLength:5", [](int64_t len, int64_t n) { return len > n; },
                         "is too long; it must be at most %d characters long"));
    add("MinLength", lengthRule(
                         "MinLength:5", [](int64_t len, int64_t n) { return len < n; },
                         "is too short; it must be at least %d characters long"));
    add("NotEmpty", [](const std::string& field, const Value& value, const std::vector<std::string>& args) {
        const ValidationData data{field, value, args};
        const auto text = AsText(value);
        if (!text) {
            return Invalid(data, Msg("is not a string"));
        }
        // Blanks count as content, so " " passes.
        if (text->empty()) {
            return Invalid(data, Msg("is empty"));
        }
        return support::Error{};
    });
}

}  // namespace validate::rules::builtin
