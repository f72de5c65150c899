/*
 * Turns stored cents, quantities and dates into what the screens and texts show. The two money
 * functions share one path: divide by 100, print two decimals, then swap the point for a comma.
 */
#include "core/format/format.h"

#include <algorithm>

#include "support/gofmt.h"

namespace format {

namespace {
std::string CommaDecimal(std::string s) {
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}
}  // namespace

std::string FormatCentsToEuro(double cents) {
    return CommaDecimal(support::Sprintf("%.2f €", cents / 100));
}

std::string ConvertCentsEuro(int64_t cents) {
    return CommaDecimal(support::Sprintf("%.2f", static_cast<double>(cents) / 100));
}

double ConvertQty(int64_t quantity, bool weighed) {
    const auto q = static_cast<double>(quantity);
    return weighed ? q / 1000 : q;
}

std::string LastDayOfMonth(const support::Time& t, support::DateLayout layout) {
    support::Civil c = t.civil();
    // First day of the next month, then one calendar day back.
    if (c.month == 12) {
        c.month = 1;
        ++c.year;
    } else {
        ++c.month;
    }
    // Day 1 exists in each month, so going through it avoids month lengths and leap years: 15
    // February 2024 gives 1 March, and one day back gives 29 February.
    c.day = 1;
    c.hour = c.minute = c.second = 0;
    c.micro = 0;
    const support::Time first = support::Time::FromCivil(c, t.offset());
    // The offset is the same on both sides, so 24 hours are exactly one calendar day.
    const support::Time last(first.utc() - std::chrono::hours(24), t.offset());
    return support::FormatDate(last, layout);
}

std::string GetLastDayOfMonth() {
    return LastDayOfMonth(support::Now().Local(), support::DateLayout::DotsYYYY);
}

}  // namespace format
