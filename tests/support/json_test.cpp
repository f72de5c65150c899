/*
 * Checks the JSON decoder and writer through small records that list their own fields. Decode
 * builds a fresh record from text and hands back either the record or an error, while DecodeInto
 * fills an existing one, so values already in it can survive. Both reach the record through its
 * DecodeJson method, which chains one Field call per key, and nested lists of records go the same
 * way. The tests fix how keys match, which inputs fail, what null does and what an error message
 * may reveal.
 */
#include "support/json.h"

#include <gtest/gtest.h>

namespace support::json {
namespace {

struct Item {
    int64_t id = 0;
    std::string name;
    void DecodeJson(Decoder& d) { d.Field("ID", id).Field("Nom", name); }
};

struct Answer {
    int64_t count = 0;
    double price = 0;
    bool active = false;
    std::string label = "default";
    std::optional<int64_t> remise;
    Time when;
    std::vector<Item> items;
    void DecodeJson(Decoder& d) {
        d.Field("Count", count)
            .Field("Price", price)
            .Field("Active", active)
            .Field("Label", label)
            .Field("Remise", remise)
            .Field("When", when)
            .Field("Items", items);
    }
};

TEST(Json, KeysMatchWithoutCaseUnknownIgnoredMissingKept) {
    auto a = Decode<Answer>(R"({"count": 3, "PRICE": 1.25, "active": true, "other": [1,2],
        "items": [{"id": 1, "nom": "Pain"}, {"ID": 2}], "when": "2026-12-14T10:30:00+01:00"})");
    ASSERT_TRUE(a.has_value()) << a.error().message();
    EXPECT_EQ(a->count, 3);
    EXPECT_DOUBLE_EQ(a->price, 1.25);
    EXPECT_TRUE(a->active);
    EXPECT_EQ(a->label, "default");
    EXPECT_FALSE(a->remise.has_value());
    ASSERT_EQ(a->items.size(), 2u);
    EXPECT_EQ(a->items[0].name, "Pain");
    EXPECT_EQ(a->items[1].id, 2);
    // The offset is in seconds, so +01:00 gives 3600. The hour stays 10, as written in the text,
    // and is not moved to 9 in UTC.
    EXPECT_EQ(a->when.offset(), 3600);
    EXPECT_EQ(a->when.civil().hour, 10u);
}

TEST(Json, ExactKeyWinsOverFoldedOne) {
    auto a = Decode<Answer>(R"({"count": 1, "Count": 2})");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->count, 2);
}

TEST(Json, WrongTypeFailsTheWholeDecoding) {
    // One bad value fails everything: no entry gives a partly filled record. The last number is
    // 2^64 - 1, while an int64_t stops at 2^63 - 1.
    const char* bad[] = {
        R"({"Count": "3"})",                   // text for an integer
        R"({"Count": 1.5})",                   // fraction for an integer
        R"({"Active": 1})",                    // number for a boolean
        R"({"Items": {"ID": 1}})",             // object for a list
        R"({"Items": [{"ID": "x"}]})",         // nested
        R"({"When": "yesterday"})",            // not a time
        R"([1, 2])",                           // list for a record
        R"({"Count": 3)",                      // not JSON at all
        R"({"Count": 18446744073709551615})",  // out of range
    };
    for (const char* text : bad) {
        auto a = Decode<Answer>(text);
        EXPECT_FALSE(a.has_value()) << text;
    }
    auto e = Decode<Answer>(R"({"Count": "3"})");
    // The message has to name the field, or a bad answer with many fields could not be traced.
    EXPECT_NE(e.error().message().find("Count"), std::string::npos);
}

TEST(Json, ParseErrorsDoNotQuoteTheDocument) {
    // In this raw string the backslash reaches the parser, and \e is no JSON escape, so parsing
    // stops in the middle of the value. Both halves are looked for below, since a message could
    // quote the text on either side of that point.
    auto bad = Parse(R"({"proxy_pass": "s3cr\et-Passw0rd})");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message().find("s3cr"), std::string::npos) << bad.error().message();
    EXPECT_EQ(bad.error().message().find("Passw0rd"), std::string::npos) << bad.error().message();
    EXPECT_TRUE(bad.error().message().starts_with("json: ")) << bad.error().message();
}

TEST(Json, NumberTooLargeForAFloatFails) {
    struct Sizes {
        float size = 14;
        void DecodeJson(Decoder& d) { d.Field("size", size); }
    };
    // 1e300 is a valid double but far above the float maximum of about 3.4e38, so the range must
    // be checked when narrowing.
    EXPECT_FALSE(Decode<Sizes>(R"({"size": 1e300})").has_value());
    auto ok = Decode<Sizes>(R"({"size": 13.5})");
    ASSERT_TRUE(ok.has_value());
    EXPECT_FLOAT_EQ(ok->size, 13.5f);
}

TEST(Json, NullLeavesFieldsAndClearsOptionals) {
    Answer a;
    a.remise = 5;
    a.count = 9;
    // DecodeInto returns an error that tests false on success, the reverse of the result of
    // Decode.
    ASSERT_FALSE(DecodeInto(R"({"Count": null, "Remise": null})", a));
    // A plain integer cannot hold null, so the 9 set before stays, while the optional loses its 5.
    EXPECT_EQ(a.count, 9);
    EXPECT_FALSE(a.remise.has_value());
    ASSERT_FALSE(DecodeInto(R"({"Remise": 12})", a));
    EXPECT_EQ(a.remise, 12);
}

TEST(Json, DumpKeepsOrderWithFourSpaces) {
    Ordered j;
    j["zeta"] = 1;
    j["alpha"] = "é";
    j["none"] = nullptr;
    EXPECT_EQ(Dump(j), "{\n    \"zeta\": 1,\n    \"alpha\": \"é\",\n    \"none\": null\n}");
    Ordered bad;
    // The byte 0xFF cannot occur in UTF-8. Only the absence of an exception is checked here, not
    // the text produced.
    bad["x"] = std::string("\xff");
    EXPECT_NO_THROW((void)Dump(bad));
}

}  // namespace
}  // namespace support::json
