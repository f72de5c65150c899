// Rules on numbers (signed integers and floats, read as doubles) and on points
// in time.

#include "core/validate/rules/builtin.h"
#include "support/gofmt.h"

namespace validate::rules::builtin {

namespace {

// A rule comparing the value with its decimal argument.
template <class Fails>
ValidatorFunc boundRule(const char* example, Fails fails, const char* failureFormat) {
    // The closure outlives this call and copies the two char pointers, not their text, so callers
    // must pass string literals or other text that lasts as long as the rule.
    return [=](const std::string& field, const Value& value, const std::vector<std::string>& args) {
        const ValidationData data{field, value, args};
        // The kind of the value is checked before the argument, so a text value is reported as not
        // numeric even when the tag also lacks its argument.
        const auto number = AsNumber(value);
        if (!number) {
            return Invalid(data, Msg("is not numeric"));
        }
        if (args.empty()) {
            return NoArgument(example);
        }
        auto bound = ParseFloatArg(args[0]);
        if (!bound) {
            // Returned as it is: the reader's error names neither the field nor ErrInvalid, since
            // the tag is at fault and not the value.
            return bound.error();
        }
        if (fails(*number, *bound)) {
            // The format is translated first and filled in afterwards, so a translation must keep
            // the placeholder for the bound.
            return Invalid(data, support::Sprintf(Msg(failureFormat), *bound));
        }
        return support::Error{};
    };
}

}  // namespace

// Each predicate passed to boundRule states when the value fails, not when it passes: for
// "LessThan:5", 7 > 5 is true and 7 is refused.
void RegisterNumber(const AddFn& add) {
    add("GreaterThan",
        boundRule(
            "GreaterThan:5", [](double v, double bound) { return v < bound; }, "must be greater than %f"));
    add("LessThan", boundRule(
                        "LessThan:5", [](double v, double bound) { return v > bound; }, "must be less than %f"));
    add("NotZero", [](const std::string& field, const Value& value, const std::vector<std::string>& args) {
        const ValidationData data{field, value, args};
        const auto number = AsNumber(value);
        if (!number) {
            return Invalid(data, Msg("is not numeric"));
        }
        // Negative zero compares equal to 0 and is refused too.
        if (*number == 0) {
            return Invalid(data, Msg("is 0"));
        }
        return support::Error{};
    });
    add("NotZeroTime", [](const std::string& field, const Value& value, const std::vector<std::string>& args) {
        const ValidationData data{field, value, args};
        const auto* t = std::get_if<support::Time>(&value);
        if (t == nullptr) {
            return Invalid(data, Msg("is not a Time type"));
        }
        if (t->IsZero()) {
            return Invalid(data, Msg("has a zero value"));
        }
        return support::Error{};
    });
}

}  // namespace validate::rules::builtin
