/*
 * Checks the UTF-8 helpers, which count, cut, fold, trim and convert by character instead of by
 * byte. Malformed input is part of the contract: a stray byte counts as one character and is kept
 * as it is.
 */
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace support::utf8 {
namespace {

TEST(Utf8, CountAndCutNeverSplitACharacter) {
    EXPECT_EQ(Count("Élodie"), 6u);
    EXPECT_EQ(Count(""), 0u);
    EXPECT_EQ(Cut("Élodie", 1), "É");
    // The four characters take 1, 2, 3 and 4 bytes, so the cut falls after byte 10.
    EXPECT_EQ(Cut("aé€𝄞b", 4), "aé€𝄞");
    EXPECT_EQ(Cut("abc", 10), "abc");
    // A truncated sequence counts as single bytes and is never cut into.
    const std::string broken = "a\xC3";
    EXPECT_EQ(Count(broken), 2u);
    EXPECT_EQ(Cut(broken, 1), "a");
}

TEST(Utf8, First) {
    EXPECT_EQ(First("Élodie"), "É");
    EXPECT_EQ(First("Élodie").size(), 2u);
    EXPECT_EQ(First(""), "");
    // The literal is split because a, b and c are hexadecimal digits and would be read as part of
    // the escape.
    EXPECT_EQ(First("\xff"
                    "abc"),
              "\xff");
}

TEST(Utf8, UpperFirstAndFold) {
    EXPECT_EQ(UpperFirst("erreur"), "Erreur");
    EXPECT_EQ(UpperFirst("échec"), "Échec");
    EXPECT_EQ(UpperFirst(""), "");
    EXPECT_EQ(UpperFirst("1abc"), "1abc");
    EXPECT_TRUE(EqualFold("Chèque", "CHÈQUE"));
    EXPECT_TRUE(EqualFold("espèces", "Espèces"));
    // Folding ignores case but not accents.
    EXPECT_FALSE(EqualFold("Espèces", "Especes"));
    EXPECT_FALSE(EqualFold("abc", "abcd"));
}

TEST(Utf8, TrimSpace) {
    EXPECT_EQ(TrimSpace("  Bons \t\n"), "Bons");
    EXPECT_EQ(TrimSpace("\u00a0Bons\u00a0"), "Bons");  // no-break spaces
    EXPECT_EQ(TrimSpace("\u3000x y\u2009"), "x y");
    EXPECT_EQ(TrimSpace(" \u00a0 "), "");
    EXPECT_EQ(TrimSpace(""), "");
    EXPECT_EQ(TrimSpace("é"), "é");
    // U+00A0 is the two bytes C2 A0, so A0 alone must not match it.
    EXPECT_EQ(TrimSpace("a\xa0"), "a\xa0");  // a lone continuation byte is not a blank
}

TEST(Utf8, EncodeDecodeRoundTrip) {
    for (char32_t cp : {U'a', U'é', U'€', U'𝄞'}) {
        const std::string s = Encode(cp);
        const auto d = DecodeAt(s, 0);
        EXPECT_EQ(d.cp, cp);
        EXPECT_EQ(d.len, s.size());
    }
    // These two bytes would spell U+0000, whose only valid form is a single byte.
    EXPECT_EQ(DecodeAt("\xC0\x80", 0).cp, kInvalid);  // overlong form
}

}  // namespace
}  // namespace support::utf8
