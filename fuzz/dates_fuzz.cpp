// Dates and times read from outside: RFC 3339 (server answers), the database's
// text form (a damaged or foreign file) and the day layouts. What parses must
// format and parse back to the same instant.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "support/timeutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto t = support::ParseRFC3339(text)) {
        const auto again = support::ParseRFC3339(support::FormatRFC3339(*t));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *t);
    }
    if (const auto t = support::ParseDB(text)) {
        (void)support::FormatDB(*t);
        (void)support::FormatRFC3339(*t);
    }
    for (const auto layout : {support::DateLayout::DotsYYYY, support::DateLayout::SlashYYYY,
                              support::DateLayout::DotsYY, support::DateLayout::Iso}) {
        if (const auto t = support::ParseDate(text, layout)) {
            (void)support::FormatDate(*t, layout);
        }
    }
    return 0;
}
