/*
 * Checks reading and writing of times in the RFC 3339, database and date-only forms, and the
 * computation of the current day. The fixture sets the process to Paris time before each test and
 * puts the environment back afterwards, so local results do not depend on the machine. Times carry
 * their own offset in seconds, and comparing two of them looks at the instant, not at the offset.
 * Tests of the current day install a fixed clock first.
 */
#include "support/timeutil.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace support {
namespace {

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because setenv may invalidate the pointer from getenv. had_ tells an
        // unset variable from an empty one, which TearDown has to restore differently.
        const char* tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
        had_ = tz != nullptr;
        setenv("TZ", "Europe/Paris", 1);
        // The C library keeps its own copy of the zone, so tzset must follow each change of TZ.
        tzset();
    }
    void TearDown() override {
        if (had_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        // A clock installed by one test must not answer for the next.
        SetClockForTest(nullptr);
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(TimeTest, ZeroTime) {
    Time z;
    EXPECT_TRUE(z.IsZero());
    EXPECT_EQ(FormatRFC3339(z), "0001-01-01T00:00:00Z");
    auto parsed = ParseRFC3339("0001-01-01T00:00:00Z");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->IsZero());
}

TEST_F(TimeTest, RFC3339RoundTripWithOffsetsAndFraction) {
    auto t = ParseRFC3339("2026-12-14T10:30:05.250+01:00");
    ASSERT_TRUE(t.has_value());
    // Trailing zeros of the fraction are dropped, so .250 comes back as .25.
    EXPECT_EQ(FormatRFC3339(*t), "2026-12-14T10:30:05.25+01:00");
    EXPECT_EQ(FormatRFC3339(*t, false), "2026-12-14T10:30:05+01:00");
    EXPECT_EQ(FormatRFC3339(t->In(0)), "2026-12-14T09:30:05.25Z");
    auto z = ParseRFC3339("2026-12-14T09:30:05.25Z");
    ASSERT_TRUE(z.has_value());
    // Equal although z has offset 0 and t has 3600.
    EXPECT_EQ(*z, *t);  // same instant
    // In turn: no time, month 13, no offset, 30 February, and a character left over after a
    // complete time.
    for (const char* bad : {"2026-12-14", "2026-13-01T00:00:00Z", "2026-12-14T10:30:05", "2026-02-30T00:00:00Z",
                            "2026-12-14T10:30:05+01:00x"}) {
        EXPECT_FALSE(ParseRFC3339(bad).has_value()) << bad;
    }
}

TEST_F(TimeTest, DatabaseForms) {
    // The civil fields run from year to second and end with microseconds; the second argument is
    // the offset in seconds.
    const Time t = Time::FromCivil({2026, 6, 1, 8, 5, 9, 0}, 2 * 3600);
    EXPECT_EQ(FormatDB(t), "2026-06-01 08:05:09+02:00");
    EXPECT_EQ(FormatDB(Time::FromCivil({2026, 6, 1, 8, 5, 9, 123000}, -5 * 3600)), "2026-06-01 08:05:09.123-05:00");
    EXPECT_EQ(FormatDB(t.In(0)), "2026-06-01 06:05:09+00:00");
    EXPECT_EQ(FormatDB(Time::FromCivil({1, 1, 1, 0, 0, 0, 0}, 0)), "0001-01-01 00:00:00+00:00");
    EXPECT_EQ(FormatDB(Time::FromCivil({9999, 12, 31, 23, 59, 59, 999999}, 14 * 3600)),
              "9999-12-31 23:59:59.999999+14:00");
    // 100 microseconds are .0001 s, so leading zeros must be kept. The offset of -34200 s has to
    // give -09:30, with the sign applied to hours and minutes together.
    EXPECT_EQ(FormatDB(Time::FromCivil({2026, 6, 1, 8, 5, 9, 100}, -(9 * 3600 + 30 * 60))),
              "2026-06-01 08:05:09.0001-09:30");
    EXPECT_EQ(FormatDB(Time::FromCivil({2026, 6, 1, 8, 5, 9, 10}, 5 * 3600 + 45 * 60)),
              "2026-06-01 08:05:09.00001+05:45");

    // offset counts only for texts that parse. A text without an offset reads as 0, not as Paris
    // time.
    struct Case {
        const char* text;
        bool ok;
        int offset;
    } cases[] = {
        {"2026-06-01 08:05:09+02:00", true, 7200},
        {"2026-06-01 08:05:09.123456-05:00", true, -18000},
        {"2026-06-01 08:05:09", true, 0},
        {"2026-06-01T08:05:09Z", true, 0},
        {"2026-06-01", true, 0},
        {"2026-06-0", false, 0},
        {"2026-06-01 08:05", false, 0},
        {"", false, 0},
        {"2026-06-01 08:05:09+2", false, 0},
    };
    for (const auto& c : cases) {
        auto r = ParseDB(c.text);
        EXPECT_EQ(r.has_value(), c.ok) << c.text;
        if (r && c.ok) {
            EXPECT_EQ(r->offset(), c.offset) << c.text;
        }
    }
    EXPECT_EQ(*ParseDB("2026-06-01 08:05:09+02:00"), t);
}

TEST_F(TimeTest, DateLayouts) {
    const Time t = Time::FromCivil({2026, 3, 7, 0, 0, 0, 0}, 3600);
    EXPECT_EQ(FormatDate(t, DateLayout::DotsYYYY), "07.03.2026");
    EXPECT_EQ(FormatDate(t, DateLayout::SlashYYYY), "07/03/2026");
    EXPECT_EQ(FormatDate(t, DateLayout::DotsYY), "07.03.26");
    EXPECT_EQ(FormatDate(*ParseDate("31/12/2026", DateLayout::SlashYYYY), DateLayout::Iso), "2026-12-31");
    EXPECT_EQ(ParseDate("07.03.26", DateLayout::DotsYY)->civil().year, 2026);
    EXPECT_FALSE(ParseDate("32/01/2026", DateLayout::SlashYYYY).has_value());
    // Day and month need two digits each.
    EXPECT_FALSE(ParseDate("1/1/2026", DateLayout::SlashYYYY).has_value());
}

TEST_F(TimeTest, TodayIsLocalMidnightThroughTheClockSeam) {
    SetClockForTest([] { return Time::FromCivil({2026, 7, 14, 23, 30, 0, 0}, 0); });  // 01:30 on the 15th in Paris
    const Time today = Today();
    const Civil c = today.civil();
    EXPECT_EQ(c.day, 15u);
    EXPECT_EQ(c.hour, 0u);
    // Paris is two hours ahead in July and one in December, so the offset has to come from the
    // date in question.
    EXPECT_EQ(today.offset(), 2 * 3600);
    SetClockForTest([] { return Time::FromCivil({2026, 12, 14, 12, 0, 0, 0}, 3600); });
    EXPECT_EQ(Today().offset(), 3600);
    EXPECT_EQ(FormatDB(Today()), "2026-12-14 00:00:00+01:00");
}

}  // namespace
}  // namespace support
