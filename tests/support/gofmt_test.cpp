/*
 * Checks that Sprintf formats as Go's fmt package does, including its shortest float form, text
 * quoting and the markers for bad arguments. A mismatch between format and arguments shows up in
 * the resulting text.
 */
#include "support/gofmt.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace support {
namespace {

struct FloatCase {
    double v;
    const char* want;
};

// The cases sit on both sides of the switch to exponent form: 100000 and 0.0001 stay plain, while
// 1e6 and 0.00001 do not.
TEST(GoFmt, FloatShortestForm) {
    const FloatCase cases[] = {
        {12.5, "12.5"},
        {10000, "10000"},
        {1e6, "1e+06"},
        {100000, "100000"},
        {1234567, "1.234567e+06"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-5, "1.5e-05"},
        {-2.25, "-2.25"},
        {0, "0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {150, "150"},
        {3.0, "3"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sprintf("%v", c.v), c.want) << c.v;
    }
    EXPECT_EQ(Sprintf("%v", std::nan("")), "NaN");
}

TEST(GoFmt, Verbs) {
    EXPECT_EQ(Sprintf("%s : %d", "abc", 42), "abc : 42");
    EXPECT_EQ(Sprintf("%.2f €", 12.345), "12.35 €");  // 12.345 is slightly above .345 in binary
    EXPECT_EQ(Sprintf("%.2f", 2.675), "2.67");        // and 2.675 slightly below
    EXPECT_EQ(Sprintf("%f", 1.5), "1.500000");
    // 2.5 is exact in binary, so this is a true tie and goes to the even digit.
    EXPECT_EQ(Sprintf("%.0f", 2.5), "2");
    EXPECT_EQ(Sprintf("%02X", 10), "0A");
    EXPECT_EQ(Sprintf("%02X", 255u), "FF");
    EXPECT_EQ(Sprintf("%x", "AB"), "4142");
    EXPECT_EQ(Sprintf("100%%"), "100%");
    EXPECT_EQ(Sprintf("%v %v", true, int64_t{-7}), "true -7");
    // The sign counts towards the width, so -42 gets only two zeros.
    EXPECT_EQ(Sprintf("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
}

TEST(GoFmt, PrecisionOfTextCountsCharacters) {
    EXPECT_EQ(Sprintf("Stock enregistré dépassé pour %.10s", "Crème fraîche épaisse"),
              "Stock enregistré dépassé pour Crème fraî");
    EXPECT_EQ(Sprintf("%.10s", "court"), "court");
    EXPECT_EQ(Sprintf("%.3s", "ééééé"), "ééé");
}

TEST(GoFmt, Quote) {
    EXPECT_EQ(Sprintf("%q", "Bons"), "\"Bons\"");
    EXPECT_EQ(Sprintf("%q", "a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(Sprintf("%q", "tab\there\n"), "\"tab\\there\\n\"");
    EXPECT_EQ(Sprintf("%q", "é"), "\"é\"");
    // The explicit length fixes the string at two bytes. 0xff is not valid UTF-8 and is escaped,
    // unlike é above.
    EXPECT_EQ(Sprintf("%q", std::string("\x01\xff", 2)), "\"\\x01\\xff\"");
    EXPECT_EQ(Sprintf("%#v", "x"), "\"x\"");
}

struct Point {
    int x;
    // The fixed text leaves out x, which shows that %v calls String while %#v calls GoString.
    std::string String() const { return "pt"; }
    std::string GoString() const { return "Point{x:" + std::to_string(x) + "}"; }
};

TEST(GoFmt, CustomTypesAndMismatches) {
    EXPECT_EQ(Sprintf("%v %#v", Point{3}, Point{3}), "pt Point{x:3}");
    EXPECT_EQ(Sprintf("%d", "x"), "%!d(string=x)");
    EXPECT_EQ(Sprintf("%d"), "%!d(MISSING)");
    EXPECT_EQ(Sprintf("a", 1), "a%!(EXTRA int=1)");
    EXPECT_EQ(Sprintf("%w", Error{}), "%!w(<nil>)");
}

}  // namespace
}  // namespace support
