#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "support/timeutil.h"

namespace format {

// Cents as euros with two decimals, a decimal comma, a blank and the euro sign:
// 999999 -> "9999,99 €", -150 -> "-1,50 €", 1250.0 -> "12,50 €".
std::string FormatCentsToEuro(double cents);
template <std::integral T>
std::string FormatCentsToEuro(T cents) {
    return FormatCentsToEuro(static_cast<double>(cents));
}

// The same without the euro sign: 1250 -> "12,50".
std::string ConvertCentsEuro(int64_t cents);

// A stored quantity for display: kilograms for a weighed product, else units.
double ConvertQty(int64_t quantity, bool weighed);

// The last day of t's month (in t's own offset), formatted with the layout.
std::string LastDayOfMonth(const support::Time& t, support::DateLayout layout);

// The last day of the current month as DD.MM.YYYY.
std::string GetLastDayOfMonth();

}  // namespace format
