#pragma once

// Registration of the module's own rules, and helpers the rule files share;
// not for other modules.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/validate/rules/rules.h"

namespace validate::rules::builtin {

using AddFn = std::function<void(const std::string& name, ValidatorFunc fn)>;

void RegisterText(const AddFn& add);     // Alpha, Alphanumeric, Length, MaxLength, MinLength, NotEmpty
void RegisterNumber(const AddFn& add);   // GreaterThan, LessThan, NotZero, NotZeroTime
void RegisterPattern(const AddFn& add);  // Email, Regexp, URL, UUID

// The value as UTF-8 text, when it is of a text kind.
std::optional<std::string> AsText(const Value& v);
// The value as a double, when it is of a number kind.
std::optional<double> AsNumber(const Value& v);

// The failure message, through the messages module.
std::string Msg(std::string_view text);

// "no argument found in the validation struct (eg '<example>')".
support::Error NoArgument(std::string_view example);
// The argument read as a decimal or a whole number; the reader's own error
// otherwise.
support::Result<double> ParseFloatArg(const std::string& s);
support::Result<int64_t> ParseIntArg(const std::string& s);

// The parts of a URL that the URL rule looks at; an error when it does not parse.
struct ParsedURL {
    std::string scheme;
    std::string host;
};
support::Result<ParsedURL> ParseURL(std::string_view raw);

}  // namespace validate::rules::builtin
