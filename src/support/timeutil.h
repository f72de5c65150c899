#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace support {

// Calendar fields of a point in time, read in that point's own UTC offset.
struct Civil {
    int year = 1;
    unsigned month = 1;  // 1..12
    unsigned day = 1;    // 1..31
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    int64_t micro = 0;  // 0..999999
};

// A point in time with the UTC offset it is shown in. The default value is the
// zero time (0001-01-01 00:00:00 UTC), which is also what a zero time read from
// the server or the database gives back.
class Time {
public:
    using Micros = std::chrono::sys_time<std::chrono::microseconds>;

    Time();
    Time(Micros utc, int offset_seconds) : utc_(utc), offset_(offset_seconds) {}

    // A point given by its calendar fields in a fixed offset.
    static Time FromCivil(const Civil& c, int offset_seconds);
    // A point given by its calendar fields in the local time zone.
    static Time LocalCivil(const Civil& c);

    Micros utc() const { return utc_; }
    int offset() const { return offset_; }
    bool IsZero() const;
    Civil civil() const;

    // The same instant shown in another offset / in the local time zone.
    Time In(int offset_seconds) const { return Time(utc_, offset_seconds); }
    Time Local() const;

    int64_t Unix() const;

    // Instants compare by their point in time, whatever offset shows them.
    bool operator==(const Time& o) const { return utc_ == o.utc_; }
    auto operator<=>(const Time& o) const { return utc_ <=> o.utc_; }

private:
    Micros utc_;
    int offset_;
};

// The UTC offset of the local time zone at an instant, in seconds.
int LocalOffsetAt(Time::Micros utc);

// The current local time, through a seam that tests can set.
Time Now();
// Today at local midnight.
Time Today();
// Replaces the clock (an empty function restores the system clock).
void SetClockForTest(std::function<Time()> clock);

// "2006-01-02T15:04:05.999999Z07:00": the fraction only when it is not zero (and
// never when with_fraction is false); "Z" for a zero offset.
std::string FormatRFC3339(const Time& t, bool with_fraction = true);
Result<Time> ParseRFC3339(std::string_view text);

// The database's text form "2006-01-02 15:04:05.999999-07:00" (the fraction only
// when not zero; the offset always written as +HH:MM or -HH:MM).
std::string FormatDB(const Time& t);
// The same text written into out, which has room for kFormatDBMax characters;
// gives its length. No allocation for the years 0 to 9999.
inline constexpr size_t kFormatDBMax = 48;
size_t FormatDBTo(const Time& t, char* out);
// The database's text of a day at midnight UTC, "2006-01-02 00:00:00+00:00",
// from its text "2006-01-02" (out has room for kFormatDBMax characters); 0 when
// the text is not exactly an existing day of that form.
size_t DayTextDB(std::string_view day, char* out);
// Reads the database's forms: with or without fraction, with an offset (+HH:MM,
// -HH:MM or Z) or without one (then UTC), with a blank or a T between date and
// time, or a date alone.
Result<Time> ParseDB(std::string_view text);

enum class DateLayout {
    DotsYYYY,   // 02.01.2006
    SlashYYYY,  // 02/01/2006
    DotsYY,     // 02.01.06
    Iso,        // 2006-01-02
};
std::string FormatDate(const Time& t, DateLayout layout);
// Reads a date in the layout, at midnight UTC.
Result<Time> ParseDate(std::string_view text, DateLayout layout);

}  // namespace support
