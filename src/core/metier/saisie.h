#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading the numbers that the cashier types (quantities, discounts, payments).
// These never depend on the process's locale.
namespace metier {

// A decimal integer: an optional sign then digits only. Nothing when the text is
// not one or does not fit in 64 bits.
std::optional<int64_t> ParseInt(std::string_view text);

// A decimal floating-point number: an optional sign, digits with an optional
// point, an optional exponent; also "inf" and "infinity" with an optional sign and
// "nan", in any case.
// Nothing when the text is not one or its magnitude is beyond the largest double
// (a value too small to represent gives 0).
std::optional<double> ParseFloat(std::string_view text);

// Whether x has more than two decimals: x times 100 lies more than 0.001 from its
// nearest whole number.
bool hasMoreThanTwoDecimals(double x);

// The text with every comma replaced by a point.
std::string CommaToPoint(std::string_view text);

}  // namespace metier
