/*
 * Feeds damaged JSON to DecodeInto for several record types and checks that the error tells what
 * went wrong without quoting the input, which can hold a password. Each case pairs a document with
 * a piece of its own text, and ExpectNoDocumentText checks that the piece is absent from the
 * message. The last test guards the other side: messages must still name the field and the kinds
 * involved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "core/client/tarif.h"
#include "core/client/tarif_json.h"
#include "core/metier/records.h"
#include "core/metier/records_json.h"
#include "support/json.h"

namespace {

using support::json::DecodeInto;

// A damaged document and the text of it that no error may show.
struct Case {
    const char* document;
    // Usually the digits or letters as written. For 97319000000000000000000 it is 9.7319, since a
    // number that large prints as 9.7319e+22 in floating point and a search for 97319 would miss
    // it.
    const char* secret;
};

// T appears only in the body, so callers must name it. A failed ASSERT leaves this helper only,
// and the calling test goes on with its next type.
template <class T>
void ExpectNoDocumentText(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        // A new object for each case, so nothing decoded earlier can affect the next one.
        T out{};
        const support::Error err = DecodeInto(c.document, out);
        ASSERT_TRUE(err);
        EXPECT_TRUE(err.message().starts_with("json: ")) << err.message();
        EXPECT_EQ(err.message().find(c.secret), std::string::npos) << err.message();
    }
}

// 97319e999 is beyond the range of a double, which ends near 1.8e308, while 97319e300 is about
// 9.7e304 and still fits, so the two test different limits. The later cases break the text itself:
// a bare word, an unclosed string, a byte that is not UTF-8, a cut escape and a missing end.
TEST(DecodeErrors, PreferencesNeverShowTheDocument) {
    ExpectNoDocumentText<cfg::Preferences>({
        {R"({"proxy_pass": 97319e999})", "97319"},
        {R"({"proxy_pass": -97319e999})", "97319"},
        {R"({"proxy_pass": 97319.25})", "97319"},
        {R"({"font_size": 97319e999})", "97319"},
        {R"({"font_size": 97319e300})", "97319"},
        {R"({"nb_print": 97319.5})", "97319"},
        {R"({"nb_print": 97319000000000000000000})", "9.7319"},
        {R"({"nb_print": "zq7pass"})", "zq7"},
        {R"({"proxy_user": zq7pass})", "zq7"},
        {R"({"proxy_pass": "zq7pass})", "zq7"},
        {"{\"proxy_pass\": \"zq7\xff\"}", "zq7"},
        {R"({"proxy_pass": "zq7\u12"})", "zq7"},
        {R"({"proxy_pass": "zq7pass",)", "zq7"},
    });
}

TEST(DecodeErrors, ConfigNeverShowsTheDocument) {
    ExpectNoDocumentText<cfg::Config>({
        {R"({"caisse_num": 97319})", "97319"},
        {R"({"caisse_num": 97319e999})", "97319"},
        {R"({"data_path": "/home/zq7pass/x)", "zq7"},
    });
}

TEST(DecodeErrors, ServerAnswersNeverShowTheDocument) {
    ExpectNoDocumentText<metier::User>({
        {R"({"Password": 97319e999})", "97319"},
        {R"({"Password": 97319})", "97319"},
        {R"({"Id": 97319.5})", "97319"},
        {R"({"Login": "zq7pass", "Pdv": 97319e999})", "97319"},
    });
    ExpectNoDocumentText<metier::Pdv>({{R"({"Ticket": -97319e999})", "97319"}, {R"({"Tel": 97319})", "97319"}});
    ExpectNoDocumentText<metier::TensionInfo>({
        {R"({"jour": "zq7-03-15"})", "zq7"},
        {R"({"jour": "2026-13-97319T00:00:00Z"})", "97319"},
    });
    ExpectNoDocumentText<client::Tarif>({
        {R"({"debut": "zq7pass"})", "zq7"},
        {R"({"reduc": 97319e999})", "97319"},
    });
    ExpectNoDocumentText<std::vector<metier::Categorie>>({
        {R"([{"ID": 1}, {"Libelle": 97319}])", "97319"},
        {R"([{"ID": 97319e999}])", "97319"},
    });
}

TEST(DecodeErrors, StillNameTheFieldAndTheKinds) {
    cfg::Config c;
    EXPECT_EQ(DecodeInto(R"({"caisse_num": 12})", c).message(),
              "json: cannot unmarshal number into field caisse_num of type string");
    metier::TensionInfo t;
    EXPECT_EQ(DecodeInto(R"({"jour": "hier"})", t).message(), "json: cannot parse field jour as an RFC 3339 time");
    std::vector<metier::Categorie> cats;
    EXPECT_EQ(DecodeInto(R"([{"ID": "x"}])", cats).message(),
              "json: cannot unmarshal string into field [0].ID of type int64");
    // The out-of-range message names neither the field nor the number, unlike the three above,
    // which give the field's path.
    EXPECT_EQ(DecodeInto(R"({"caisse_num": 1e999})", c).message(), "json: number out of range");
}

}  // namespace
