/*
 * Checks the named validation rules through the registry that holds them. Most tests are tables of
 * cases handed to one runner, which looks each rule up by name, calls it on a value with its
 * arguments and compares the exact error text. Two kinds of failure are kept apart: a value the
 * rule refuses, which matches ErrInvalid, and a rule used wrongly, such as with a missing or
 * unreadable argument, which does not. The last test adds a rule of its own and runs it through a
 * struct's field list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/validate/rules/rules.h"
#include "core/validate/validate.h"
#include "support/timeutil.h"

namespace {

using validate::rules::Bytes;
using validate::rules::Value;

// One row of a table. The last member is looked at only when the rule returns an error, so passing
// rows leave it at its default.
struct Case {
    const char* rule;
    Value value;
    std::vector<std::string> args;
    const char* want;     // error text; empty when the value passes
    bool invalid = true;  // a refusal (ErrInvalid) rather than a plain error
};

// Every row uses the field name "F", which is why the expected texts begin with 'F'. An unknown
// rule name ends the whole table at the ASSERT, so the rows after it are not run; a wrong text
// only marks its own row as failed.
void runCases(const std::vector<Case>& cases) {
    for (const auto& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.rule << " " << (tc.args.empty() ? "" : tc.args[0]) << " -> " << tc.want);
        const auto fn = validate::rules::Find(tc.rule);
        ASSERT_TRUE(fn.has_value());
        const support::Error err = (*fn)("F", tc.value, tc.args);
        // A passing value is checked here too: no error has an empty message, which equals the
        // empty text in the row.
        EXPECT_EQ(err.message(), tc.want);
        if (err) {
            EXPECT_EQ(err.Is(validate::rules::ErrInvalid), tc.invalid);
        }
    }
}

// Turns a literal into a std::string, so that the row holds the text alternative of Value and not
// a character pointer.
std::string s(const char* v) {
    return v;
}

// Text may come as a string, as bytes or as UTF-32, which is measured by its UTF-8 length: the
// single code point U"é" has length 2. An argument may carry a sign, so "+3" reads as 3, while an
// empty one or one too large for an integer gives a plain error. A value of another type is a
// refusal.
TEST(RulesTest, TextRules) {
    runCases({
        {"Alpha", s(""), {}, ""},
        {"Alpha", s("AbcZ"), {}, ""},
        {"Alpha", s("Abc1"), {}, "'F' contains non-alphabetic characters"},
        {"Alpha", s("é"), {}, "'F' contains non-alphabetic characters"},
        {"Alphanumeric", s("Ab9"), {}, ""},
        {"Alphanumeric", s("Ab 9"), {}, "'F' contains non-alphanumeric characters"},
        {"NotEmpty", s(""), {}, "'F' is empty"},
        {"NotEmpty", Bytes{'x'}, {}, ""},
        {"NotEmpty", std::u32string(), {}, "'F' is empty"},
        // Lengths count bytes of the UTF-8 text: "é" is two.
        {"Length", s("é"), {"2"}, ""},
        {"Length", s("éé"), {"2"}, "'F' must be 2 characters long"},
        {"Length", std::u32string(U"é"), {"2"}, ""},
        {"Length", Bytes{1, 2, 3}, {"3"}, ""},
        {"MaxLength", s("abc"), {"3"}, ""},
        {"MaxLength", s("abcd"), {"3"}, "'F' is too long; it must be at most 3 characters long"},
        {"MinLength", s("ab"), {"3"}, "'F' is too short; it must be at least 3 characters long"},
        {"MinLength", s("abc"), {"+3"}, ""},
        {"MinLength", s("abc"), {""}, "strconv.Atoi: parsing \"\": invalid syntax", false},
        {"MaxLength",
         s("abc"),
         {"99999999999999999999"},
         "strconv.Atoi: parsing \"99999999999999999999\": value out of range",
         false},
        {"MaxLength", s("abc"), {}, "no argument found in the validation struct (eg 'MaxLength:5')", false},
        {"MinLength", s("abc"), {}, "no argument found in the validation struct (eg 'MinLength:5')", false},
        {"Length", int64_t{5}, {"1"}, "'F' is not a string"},
        {"Alpha", 1.5, {}, "'F' is not a string"},
        {"NotEmpty", validate::rules::Opaque{"struct"}, {}, "'F' is not a string"},
    });
}

// Bounds are read as floating point even for integer values: -3 against -2.5 is refused because it
// is lower. "1e400" exceeds the range of a double and is an error, yet "inf" is accepted as a
// bound. Negative zero equals 0 and is refused by NotZero, whereas NaN equals nothing and passes.
TEST(RulesTest, NumberRules) {
    runCases({
        // Equal passes for both bounds; the failure prints six decimals.
        {"GreaterThan", int32_t{5}, {"5"}, ""},
        {"GreaterThan", int64_t{6}, {"5"}, ""},
        {"GreaterThan", 4.9, {"5"}, "'F' must be greater than 5.000000"},
        {"GreaterThan", int8_t{-3}, {"-2.5"}, "'F' must be greater than -2.500000"},
        {"LessThan", 5.0f, {"5"}, ""},
        {"LessThan", int16_t{6}, {"5"}, "'F' must be less than 5.000000"},
        {"LessThan", 1.0, {"1e400"}, "strconv.ParseFloat: parsing \"1e400\": value out of range", false},
        {"LessThan", 1.0, {"inf"}, ""},
        {"LessThan", 1.0, {}, "no argument found in the validation struct (eg 'LessThan:5')", false},
        {"GreaterThan", 1.0, {}, "no argument found in the validation struct (eg 'GreaterThan:5')", false},
        {"NotZero", int32_t{0}, {}, "'F' is 0"},
        {"NotZero", -0.0, {}, "'F' is 0"},
        {"NotZero", int64_t{-1}, {}, ""},
        {"NotZero", std::numeric_limits<double>::quiet_NaN(), {}, ""},
        // Unsigned integers, texts and flags are no numbers.
        {"NotZero", uint32_t{7}, {}, "'F' is not numeric"},
        {"NotZero", uint8_t{0}, {}, "'F' is not numeric"},
        {"GreaterThan", uint64_t{9}, {"5"}, "'F' is not numeric"},
        {"NotZero", s("1"), {}, "'F' is not numeric"},
        {"NotZero", true, {}, "'F' is not numeric"},
    });
}

// A default-constructed Time counts as zero. A text that spells a date is refused for its type,
// not parsed.
TEST(RulesTest, TimeRule) {
    runCases({
        {"NotZeroTime", support::Time(), {}, "'F' has a zero value"},
        {"NotZeroTime", support::Time::FromCivil({2024, 3, 1}, 3600), {}, ""},
        {"NotZeroTime", s("2024-03-01"), {}, "'F' is not a Time type"},
    });
}

TEST(RulesTest, EmailRule) {
    runCases({
        {"Email", s("ana@example.org"), {}, ""},
        {"Email", s("Ana.B-C+tag@Mail.Example.ORG"), {}, ""},
        // Matched anywhere in the text.
        {"Email", s("  write to <ana@example.org> please "), {}, ""},
        {"Email", s("ana@example"), {}, "'F' is not a valid email address"},
        {"Email", s("ana.@example.org"), {}, "'F' is not a valid email address"},
        {"Email", s("@example.org"), {}, "'F' is not a valid email address"},
        {"Email", s("ana@-example.org"), {}, "'F' is not a valid email address"},
        {"Email", s(""), {}, "'F' is not a valid email address"},
        {"Email", int32_t{1}, {}, "'F' is not a string"},
    });
}

// Letters must be lower case and the hyphens present. The third group's first digit matters: 1, 4
// and 5 pass in these rows and 6 is refused. A "urn:uuid:" prefix or an opening brace is accepted,
// even with no closing brace, but a leading space is not.
TEST(RulesTest, UUIDRule) {
    runCases({
        {"UUID", s("123e4567-e89b-12d3-a456-426614174000"), {}, ""},
        // Not limited to hexadecimal digits.
        {"UUID", s("zzzzzzzz-zzzz-1zzz-zzzz-zzzzzzzzzzzz"), {}, ""},
        {"UUID", s("urn:uuid:123e4567-e89b-42d3-a456-426614174000"), {}, ""},
        {"UUID", s("{123e4567-e89b-52d3-a456-426614174000}"), {}, ""},
        {"UUID", s("{123e4567-e89b-12d3-a456-426614174000"), {}, ""},
        {"UUID", s("123E4567-E89B-12D3-A456-426614174000"), {}, "'F' is an invalid UUID"},
        {"UUID", s("123e4567-e89b-62d3-a456-426614174000"), {}, "'F' is an invalid UUID"},
        {"UUID", s(" 123e4567-e89b-12d3-a456-426614174000"), {}, "'F' is an invalid UUID"},
        {"UUID", s("123e4567e89b12d3a456426614174000"), {}, "'F' is an invalid UUID"},
    });
}

// The slashes delimit the pattern and are not part of it. Without ^ and $ it may match anywhere,
// so /b/ accepts "xx abc xx".
TEST(RulesTest, RegexpRule) {
    runCases({
        {"Regexp", s("abc"), {"/^[a-c]+$/"}, ""},
        {"Regexp", s("xx abc xx"), {"/b/"}, ""},
        {"Regexp", s("abd"), {"/^[a-c]+$/"}, "'F' doesn't match regular expression"},
        {"Regexp", s("ABC"), {"/(?i)^abc$/"}, ""},
        {"Regexp", s("a"), {}, "no argument found in the validation struct (eg 'Regexp:/^\\s+$/')", false},
        {"Regexp", int32_t{1}, {"/a/"}, "'F' is not a string"},
    });
    // A pattern that does not compile is a plain error, not a refusal.
    const auto fn = validate::rules::Find("Regexp");
    // Called directly because runCases would demand the exact message, and only the kind of error
    // matters here.
    const auto err = (*fn)("F", s("a"), {"/(/"});
    ASSERT_TRUE(err);
    EXPECT_FALSE(err.Is(validate::rules::ErrInvalid));
}

TEST(RulesTest, URLRule) {
    runCases({
        {"URL", s("https://example.com/path?q=1#top"), {}, ""},
        {"URL", s("http://user:pw@example.com:8080"), {}, ""},
        {"URL", s("HTTP://Example.COM"), {}, ""},
        {"URL", s("http://[::1]:80/"), {}, ""},
        {"URL", s("ftp://example.com"), {}, "'F' has an invalid scheme 'ftp'"},
        {"URL", s("example.com/path"), {}, "'F' has an invalid scheme ''"},
        {"URL", s("mailto:ana@example.org"), {}, "'F' has an invalid scheme 'mailto'"},
        {"URL", s("http://"), {}, "'F' has an invalid host ''"},
        {"URL", s("http:///path"), {}, "'F' has an invalid host ''"},
        {"URL", s("http://exa mple.com"), {}, "'F' is not a valid URL"},
        {"URL", s("http://exa\\mple.com"), {}, "'F' is not a valid URL"},
        {"URL", s("http://example.com:80a"), {}, "'F' is not a valid URL"},
        {"URL", s("http://ex%41mple.com"), {}, "'F' is not a valid URL"},
        {"URL", s("http://example.com/%zz"), {}, "'F' is not a valid URL"},
        {"URL", s("http://example.com/\n"), {}, "'F' is not a valid URL"},
        {"URL", s(":foo"), {}, "'F' is not a valid URL"},
        {"URL", s("a:b/c:d"), {}, "'F' has an invalid scheme 'a'"},
        {"URL", s("1a:b"), {}, "'F' is not a valid URL"},
        {"URL", s("http://[::1"), {}, "'F' is not a valid URL"},
        {"URL", s("http://us er@example.com"), {}, "'F' is not a valid URL"},
    });
}

TEST(RulesTest, AddRefusesATakenNameAndKeepsTheFirstRule) {
    // The function offered accepts everything, so the refusal of "nope" below shows that the first
    // Email rule is still the one in use.
    auto err = validate::rules::Add(
        "Email", [](const std::string&, const Value&, const std::vector<std::string>&) { return support::Error{}; });
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "validation method for 'Email' already exists");
    EXPECT_TRUE((*validate::rules::Find("Email"))("F", s("nope"), {}));

    // A new name is registered once and serves every run from then on.
    const auto even = [](const std::string& field, const Value& v, const std::vector<std::string>& args) {
        // get_if gives null for any other type, so a value that is not an int32_t is refused as
        // well.
        const auto* n = std::get_if<int32_t>(&v);
        if (n != nullptr && *n % 2 == 0) {
            return support::Error{};
        }
        return validate::rules::Invalid({field, v, args}, "is odd");
    };
    ASSERT_FALSE(validate::rules::Add("EvenForTest", even));
    // The same name is refused the second time even though the function is the same one.
    EXPECT_TRUE(validate::rules::Add("EvenForTest", even));
    struct Rec {
        int32_t N;
        // The rules are named in one comma-separated text: 4 passes both, while 3 passes NotZero
        // and is refused by EvenForTest.
        std::vector<validate::Field> ValidateFields() const { return {{"N", "NotZero,EvenForTest", N}}; }
    };
    EXPECT_FALSE(validate::Run(Rec{4}));
    // Run adds a full stop and a space to the rule's own message, hence the trailing blank.
    EXPECT_EQ(validate::Run(Rec{3}).message(), "'N' is odd. ");
}

}  // namespace
