/*
 * Converts between wall-clock fields and instants, and reads and writes both as text. A Time holds
 * UTC microseconds plus an offset in seconds, and the offset changes only how the instant is
 * displayed. Parsers run a Reader over the text to fill a Civil, check it with ValidCivil and only
 * then build a Time; formatters go the other way through civil(). Now and Today depend on a
 * replaceable clock shared under a mutex, and local times take their offset from the system's time
 * zone through LocalOffsetAt.
 */
#include "support/timeutil.h"

#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "support/gofmt.h"

namespace support {

namespace {

using namespace std::chrono;

// Reads the fields as if they were UTC; callers with another offset subtract it afterwards.
// Nothing is checked here, so parsed fields must pass ValidCivil first.
Time::Micros MicrosFromCivil(const Civil& c) {
    const sys_days days{year{c.year} / month{c.month} / day{c.day}};
    return time_point_cast<microseconds>(days) + hours{c.hour} + minutes{c.minute} + seconds{c.second} +
           microseconds{c.micro};
}

const Time::Micros kZeroInstant = MicrosFromCivil(Civil{});

std::mutex gClockMu;
// Guarded by gClockMu; while empty, Now reads the system clock.
std::function<Time()> gClock;

Time SystemNow() {
    const auto utc = time_point_cast<microseconds>(system_clock::now());
    return Time(utc, LocalOffsetAt(utc));
}

// The sign is split off first so that the divisions work on a positive number: -19800 has
// magnitude 19800, giving 5 hours and 330 % 60 = 30 minutes, hence "-05:30".
std::string OffsetText(int offset, bool z_for_utc) {
    if (offset == 0 && z_for_utc) {
        return "Z";
    }
    const char sign = offset < 0 ? '-' : '+';
    const int mag = offset < 0 ? -offset : offset;
    return fmt::format("{}{:02}:{:02}", sign, mag / 3600, (mag / 60) % 60);
}

// Padding to six digits before trimming keeps the leading zeros: 1500 becomes ".001500", then
// ".0015". The early return for zero also guarantees that the loop meets a nonzero digit before
// the point.
std::string FractionText(int64_t micro) {
    if (micro == 0) {
        return {};
    }
    std::string s = fmt::format(".{:06}", micro);
    while (s.back() == '0') {
        s.pop_back();
    }
    return s;
}

// A small cursor over the text being parsed.
struct Reader {
    // A view, so the text being parsed must outlive the reader.
    std::string_view s;
    size_t i = 0;

    // Needs exactly n digits. On failure neither the cursor nor out changes, so a caller may try
    // something else at the same place.
    bool Digits(size_t n, int& out) {
        if (i + n > s.size()) {
            return false;
        }
        int v = 0;
        for (size_t k = 0; k < n; ++k) {
            const char c = s[i + k];
            if (c < '0' || c > '9') {
                return false;
            }
            v = v * 10 + (c - '0');
        }
        out = v;
        i += n;
        return true;
    }
    // Consumes the character only on a match, which lets callers chain alternatives with || and
    // treat a character as optional by ignoring the result.
    bool Char(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return i == s.size(); }
};

// The calendar check covers month lengths and leap years, so 31 February fails although its digits
// parse. Hour 24 and second 60 are refused too.
bool ValidCivil(const Civil& c) {
    const year_month_day ymd{year{c.year}, month{c.month}, day{c.day}};
    return ymd.ok() && c.hour < 24 && c.minute < 60 && c.second < 60;
}

Error BadTime(std::string_view text, std::string_view what) {
    return Error::New(Sprintf("parsing time %q: %s", text, what));
}

// Reads "YYYY-MM-DD" at the cursor.
bool ReadIsoDate(Reader& r, Civil& c) {
    int y = 0;
    int m = 0;
    int d = 0;
    if (!r.Digits(4, y) || !r.Char('-') || !r.Digits(2, m) || !r.Char('-') || !r.Digits(2, d)) {
        return false;
    }
    c.year = y;
    c.month = static_cast<unsigned>(m);
    c.day = static_cast<unsigned>(d);
    return true;
}

// Reads "HH:MM:SS[.fffffffff]" at the cursor.
bool ReadClock(Reader& r, Civil& c) {
    int h = 0;
    int mi = 0;
    int se = 0;
    if (!r.Digits(2, h) || !r.Char(':') || !r.Digits(2, mi) || !r.Char(':') || !r.Digits(2, se)) {
        return false;
    }
    c.hour = static_cast<unsigned>(h);
    c.minute = static_cast<unsigned>(mi);
    c.second = static_cast<unsigned>(se);
    c.micro = 0;
    // A comma is accepted as well as a point, but at least one digit must follow.
    if (r.Char('.') || r.Char(',')) {
        int64_t micro = 0;
        size_t n = 0;
        while (!r.AtEnd() && r.s[r.i] >= '0' && r.s[r.i] <= '9') {
            // Digits past the sixth are consumed but dropped, not rounded: ".1234567" gives
            // 123456. Stopping here also keeps a long fraction from overflowing micro.
            if (n < 6) {
                micro = micro * 10 + (r.s[r.i] - '0');
            }
            ++n;
            ++r.i;
        }
        if (n == 0) {
            return false;
        }
        // Scales short fractions up to microseconds: ".5" leaves micro = 5 and n = 1, and five
        // multiplications give 500000.
        for (size_t k = n; k < 6; ++k) {
            micro *= 10;
        }
        c.micro = micro;
    }
    return true;
}

// Reads "Z", "+HH:MM" or "-HH:MM" (also "+HHMM" and "+HH").
bool ReadOffset(Reader& r, int& offset) {
    if (r.Char('Z') || r.Char('z')) {
        offset = 0;
        return true;
    }
    int sign = 0;
    if (r.Char('+')) {
        sign = 1;
    } else if (r.Char('-')) {
        sign = -1;
    } else {
        return false;
    }
    int h = 0;
    int m = 0;
    if (!r.Digits(2, h)) {
        return false;
    }
    if (r.Char(':')) {
        if (!r.Digits(2, m)) {
            return false;
        }
    } else if (!r.AtEnd()) {
        // Without a colon, minutes are required unless the text ends here, so the bare hour form
        // works only as the last thing in the text.
        if (!r.Digits(2, m)) {
            return false;
        }
    }
    if (h > 23 || m > 59) {
        return false;
    }
    // The sign covers the minutes as well: "-05:30" is -(18000 + 1800) = -19800.
    offset = sign * (h * 3600 + m * 60);
    return true;
}

}  // namespace

Time::Time() : utc_(kZeroInstant), offset_(0) {}

// The offset is seconds east of UTC, so it is subtracted to reach the instant: 14:00 at 7200 is
// stored as 12:00 UTC.
Time Time::FromCivil(const Civil& c, int offset_seconds) {
    return Time(MicrosFromCivil(c) - seconds{offset_seconds}, offset_seconds);
}

Time Time::LocalCivil(const Civil& c) {
    // First guess with the offset of the same wall time read as UTC, then settle.
    const Micros wall = MicrosFromCivil(c);
    int off = LocalOffsetAt(wall);
    // Each pass looks up the offset at the instant implied by the previous one and stops when they
    // agree. The bound matters for wall times skipped by a clock change, where two offsets can
    // keep pointing at each other.
    for (int k = 0; k < 2; ++k) {
        const int next = LocalOffsetAt(wall - seconds{off});
        if (next == off) {
            break;
        }
        off = next;
    }
    return Time(wall - seconds{off}, off);
}

// Compares the instant alone, so the offset plays no part.
bool Time::IsZero() const {
    return utc_ == kZeroInstant;
}

Civil Time::civil() const {
    const Micros wall = utc_ + seconds{offset_};
    // Floor, not truncation, keeps the time of day nonnegative before 1970: one microsecond before
    // the epoch is 23:59:59.999999 on the previous day.
    const sys_days days = floor<std::chrono::days>(wall);
    const year_month_day ymd{days};
    const auto rest = wall - days;
    const hh_mm_ss<microseconds> hms{duration_cast<microseconds>(rest)};
    Civil c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<unsigned>(ymd.month());
    c.day = static_cast<unsigned>(ymd.day());
    c.hour = static_cast<unsigned>(hms.hours().count());
    c.minute = static_cast<unsigned>(hms.minutes().count());
    c.second = static_cast<unsigned>(hms.seconds().count());
    c.micro = hms.subseconds().count();
    return c;
}

Time Time::Local() const {
    return Time(utc_, LocalOffsetAt(utc_));
}

// Rounds down, so half a second before the epoch gives -1 rather than 0.
int64_t Time::Unix() const {
    return floor<seconds>(utc_).time_since_epoch().count();
}

// The offset belongs to the given instant, since it can change within a year. If the system cannot
// convert the time, UTC is assumed.
int LocalOffsetAt(Time::Micros utc) {
    const std::time_t t = static_cast<std::time_t>(floor<seconds>(utc).time_since_epoch().count());
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return 0;
    }
    return static_cast<int>(tm.tm_gmtoff);
}

Time Now() {
    std::function<Time()> clock;
    {
        std::lock_guard lk(gClockMu);
        // Copied under the lock but called after its release, so a clock that itself calls Now or
        // SetClockForTest does not deadlock on this non-recursive mutex.
        clock = gClock;
    }
    return clock ? clock() : SystemNow();
}

Time Today() {
    Civil c = Now().Local().civil();
    c.hour = 0;
    c.minute = 0;
    c.second = 0;
    c.micro = 0;
    // Midnight's offset is looked up afresh because it may differ from the current one: after a
    // morning change from +01:00 to +02:00, the day still began at +01:00.
    return Time::LocalCivil(c);
}

// An empty function brings back the system clock.
void SetClockForTest(std::function<Time()> clock) {
    std::lock_guard lk(gClockMu);
    gClock = std::move(clock);
}

std::string FormatRFC3339(const Time& t, bool with_fraction) {
    const Civil c = t.civil();
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", c.year, c.month, c.day, c.hour, c.minute, c.second,
                       with_fraction ? FractionText(c.micro) : std::string(), OffsetText(t.offset(), true));
}

Result<Time> ParseRFC3339(std::string_view text) {
    Reader r{text};
    Civil c;
    int offset = 0;
    // The order of calls is the grammar, as each one moves the shared cursor. The offset is
    // mandatory, and trailing text makes the parse fail.
    if (!ReadIsoDate(r, c) || !(r.Char('T') || r.Char('t')) || !ReadClock(r, c) || !ReadOffset(r, offset) ||
        !r.AtEnd()) {
        return Fail(BadTime(text, "not an RFC 3339 time"));
    }
    if (!ValidCivil(c)) {
        return Fail(BadTime(text, "value out of range"));
    }
    return Time::FromCivil(c, offset);
}

namespace {

// Writes v in n digits, zeros first.
char* PutDigits(char* p, int64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return p + n;
}

}  // namespace

// Writes no terminator and returns the length. The usual path does not check space: its longest
// text is 32 characters, made of date 10, blank 1, clock 8, fraction 7 and offset 6.
size_t FormatDBTo(const Time& t, char* out) {
    const Civil c = t.civil();
    const int mag = t.offset() < 0 ? -t.offset() : t.offset();
    // Values that do not fit the fixed digit counts take the slower formatter, whose text is cut
    // at kFormatDBMax.
    if (c.year < 0 || c.year > 9999 || mag / 3600 > 99) {
        const std::string text = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}{}", c.year, c.month, c.day, c.hour,
                                             c.minute, c.second, FractionText(c.micro), OffsetText(t.offset(), false));
        const size_t n = std::min(text.size(), kFormatDBMax);
        std::memcpy(out, text.data(), n);
        return n;
    }
    char* p = PutDigits(out, c.year, 4);
    *p++ = '-';
    p = PutDigits(p, c.month, 2);
    *p++ = '-';
    p = PutDigits(p, c.day, 2);
    *p++ = ' ';
    p = PutDigits(p, c.hour, 2);
    *p++ = ':';
    p = PutDigits(p, c.minute, 2);
    *p++ = ':';
    p = PutDigits(p, c.second, 2);
    if (c.micro != 0) {
        *p++ = '.';
        int64_t micro = c.micro;
        int digits = 6;
        // Dropping a trailing zero also drops one from the width, so leading zeros survive: 1500
        // becomes 15 in 4 digits, written "0015".
        while (micro % 10 == 0) {
            micro /= 10;
            --digits;
        }
        p = PutDigits(p, micro, digits);
    }
    *p++ = t.offset() < 0 ? '-' : '+';
    p = PutDigits(p, mag / 3600, 2);
    *p++ = ':';
    p = PutDigits(p, (mag / 60) % 60, 2);
    return static_cast<size_t>(p - out);
}

std::string FormatDB(const Time& t) {
    char buf[kFormatDBMax];
    return std::string(buf, FormatDBTo(t, buf));
}

// Accepts only a valid YYYY-MM-DD and returns 0 otherwise, leaving out untouched. On success it
// writes 25 characters without a terminator, the same text FormatDBTo gives for that midnight at
// offset 0.
size_t DayTextDB(std::string_view day, char* out) {
    Reader r{day};
    Civil c;
    if (!ReadIsoDate(r, c) || !r.AtEnd() || !ValidCivil(c)) {
        return 0;
    }
    constexpr std::string_view kMidnight = " 00:00:00+00:00";
    std::memcpy(out, day.data(), day.size());
    std::memcpy(out + day.size(), kMidnight.data(), kMidnight.size());
    return day.size() + kMidnight.size();
}

Result<Time> ParseDB(std::string_view text) {
    Reader r{text};
    Civil c;
    int offset = 0;
    if (!ReadIsoDate(r, c)) {
        return Fail(BadTime(text, "not a database time"));
    }
    // Clock and offset are both optional; without an offset the fields are read as UTC.
    if (!r.AtEnd()) {
        if (!(r.Char(' ') || r.Char('T')) || !ReadClock(r, c)) {
            return Fail(BadTime(text, "not a database time"));
        }
        if (!r.AtEnd()) {
            // Allow a blank before the offset as well.
            r.Char(' ');
            if (!ReadOffset(r, offset) || !r.AtEnd()) {
                return Fail(BadTime(text, "not a database time"));
            }
        }
    }
    if (!ValidCivil(c)) {
        return Fail(BadTime(text, "value out of range"));
    }
    return Time::FromCivil(c, offset);
}

std::string FormatDate(const Time& t, DateLayout layout) {
    const Civil c = t.civil();
    switch (layout) {
        case DateLayout::DotsYYYY: return fmt::format("{:02}.{:02}.{:04}", c.day, c.month, c.year);
        case DateLayout::SlashYYYY: return fmt::format("{:02}/{:02}/{:04}", c.day, c.month, c.year);
        // The second remainder keeps the result in 0..99 for negative years: -5 % 100 is -5, which
        // becomes 95.
        case DateLayout::DotsYY: return fmt::format("{:02}.{:02}.{:02}", c.day, c.month, ((c.year % 100) + 100) % 100);
        case DateLayout::Iso: return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
    }
    return {};
}

Result<Time> ParseDate(std::string_view text, DateLayout layout) {
    Reader r{text};
    Civil c;
    int d = 0;
    int m = 0;
    int y = 0;
    bool ok = false;
    switch (layout) {
        case DateLayout::DotsYYYY:
            ok = r.Digits(2, d) && r.Char('.') && r.Digits(2, m) && r.Char('.') && r.Digits(4, y);
            break;
        case DateLayout::SlashYYYY:
            ok = r.Digits(2, d) && r.Char('/') && r.Digits(2, m) && r.Char('/') && r.Digits(4, y);
            break;
        case DateLayout::DotsYY:
            ok = r.Digits(2, d) && r.Char('.') && r.Digits(2, m) && r.Char('.') && r.Digits(2, y);
            // Two-digit years: 69..99 are 1969..1999, 00..68 are 2000..2068.
            y += y >= 69 ? 1900 : 2000;
            break;
        // Copies the fields out so that the shared code below can rebuild c the same way for each
        // layout.
        case DateLayout::Iso:
            ok = ReadIsoDate(r, c);
            y = c.year;
            m = static_cast<int>(c.month);
            d = static_cast<int>(c.day);
            break;
    }
    if (!ok || !r.AtEnd()) {
        return Fail(BadTime(text, "does not match the date layout"));
    }
    c = Civil{y, static_cast<unsigned>(m), static_cast<unsigned>(d), 0, 0, 0, 0};
    if (!ValidCivil(c)) {
        return Fail(BadTime(text, "value out of range"));
    }
    // The result is midnight at offset 0, not local midnight.
    return Time::FromCivil(c, 0);
}

}  // namespace support
