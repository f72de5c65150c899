/*
 * Pins down small rules of the core records: how amounts, quantities and month ends are formatted,
 * which missing sale field is reported first, how an initial is cut from a name, and what a tariff
 * takes from JSON. The tests are independent and mostly compare literal inputs with exact texts.
 */
#include <gtest/gtest.h>

#include "core/client/tarif.h"
#include "core/client/tarif_json.h"
#include "core/format/format.h"
#include "core/paiement/paiement.h"
#include "core/parametre/parametre.h"
#include "core/vente/model.h"

namespace {

using support::Civil;
using support::DateLayout;
using support::Time;

TEST(Format, CentsToEuro) {
    struct Case {
        int64_t cents;
        // Covers the padding of small amounts (5 gives 0,05), a single sign before the whole
        // amount, and four digits of euros without a thousands separator.
        const char* want;
    } cases[] = {{0, "0,00 €"}, {999999, "9999,99 €"}, {-150, "-1,50 €"}, {5, "0,05 €"}, {1250, "12,50 €"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format::FormatCentsToEuro(c.cents), c.want) << c.cents;
    }
    EXPECT_EQ(format::FormatCentsToEuro(1250.0), "12,50 €");
    EXPECT_EQ(format::FormatCentsToEuro(int{7}), "0,07 €");
    EXPECT_EQ(format::ConvertCentsEuro(7), "0,07");
    EXPECT_EQ(format::ConvertCentsEuro(1250), "12,50");
    EXPECT_EQ(format::ConvertCentsEuro(-5), "-0,05");
}

TEST(Format, ConvertQty) {
    // With the flag set the quantity is divided by 1000, so 1250 becomes 1.25; without it the
    // count is unchanged.
    EXPECT_DOUBLE_EQ(format::ConvertQty(1250, true), 1.25);
    EXPECT_DOUBLE_EQ(format::ConvertQty(3, false), 3);
}

TEST(Format, LastDayOfMonth) {
    struct Case {
        Civil when;
        int offset;
        // The month must come from the local date. 31 December 23:30 at -5 h is already 1 January
        // in UTC, and 1 April 00:00 at +2 h is still 31 March there, so working in UTC would give
        // the wrong month. February appears in a leap and a common year.
        const char* want;
    } cases[] = {
        {{2024, 2, 10, 12, 0, 0, 0}, 3600, "29.02.2024"}, {{2025, 2, 28, 23, 59, 59, 0}, 3600, "28.02.2025"},
        {{2026, 12, 14, 0, 0, 0, 0}, 3600, "31.12.2026"}, {{2026, 12, 31, 23, 30, 0, 0}, -5 * 3600, "31.12.2026"},
        {{2026, 4, 1, 0, 0, 0, 0}, 7200, "30.04.2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format::LastDayOfMonth(Time::FromCivil(c.when, c.offset), DateLayout::DotsYYYY), c.want);
    }
    EXPECT_EQ(format::LastDayOfMonth(Time::FromCivil({2026, 6, 3, 0, 0, 0, 0}, 0), DateLayout::SlashYYYY),
              "30/06/2026");
}

TEST(Format, GetLastDayOfMonthUsesTheClock) {
    support::SetClockForTest([] { return Time::FromCivil({2026, 12, 14, 10, 0, 0, 0}, 3600); });
    // EXPECT rather than ASSERT lets a failing test still reach the next line, which removes the
    // fixed clock before other tests ask for the time.
    EXPECT_EQ(format::GetLastDayOfMonth(), "31.12.2026");
    support::SetClockForTest(nullptr);
}

TEST(Vente, ValidateReportsFirstMissingField) {
    // Fields are filled one at a time in the order of the checks, so each step proves that the
    // earlier error is gone and the next one is reported. With all four set the error is empty.
    vente::Model m;
    EXPECT_TRUE(m.Validate().Is(vente::ErrNoPdvID));
    m.PdvID = 1;
    EXPECT_TRUE(m.Validate().Is(vente::ErrNoClientID));
    m.ClientID = 2;
    EXPECT_TRUE(m.Validate().Is(vente::ErrNoUserID));
    m.FaitPar = 3;
    EXPECT_TRUE(m.Validate().Is(vente::ErrNoDate));
    m.Date = support::Now();
    EXPECT_FALSE(m.Validate());
}

TEST(Client, Initiale) {
    EXPECT_EQ(client::Initiale("Élodie"), "É");
    // The initial is a whole character, here two bytes in UTF-8. An invalid byte is returned
    // alone, and case is left as it is.
    EXPECT_EQ(client::Initiale("Élodie").size(), 2u);
    EXPECT_EQ(client::Initiale(""), "");
    EXPECT_EQ(client::Initiale("\xff"
                               "x"),
              "\xff");
    EXPECT_EQ(client::Initiale("martin"), "m");
}

TEST(Client, TarifFromJsonIgnoresSupprime) {
    client::Tarif t;
    ASSERT_FALSE(support::json::DecodeInto(
        R"({"id": 4, "produit": 12, "quantitemax": 3, "reduc": 50, "supprime": true,
            "debut": "2026-01-01T00:00:00+01:00", "fin": "2026-12-31T00:00:00+01:00"})",
        t));
    EXPECT_EQ(t.ID, 4);
    EXPECT_EQ(t.Produit, 12);
    EXPECT_EQ(t.QuantiteMax, 3);
    EXPECT_EQ(t.Reduc, 50);
    // The JSON says true, yet the field keeps its default of false, while the fields around it are
    // read.
    EXPECT_FALSE(t.Supprime);
    // Midnight on the 31st at +01:00 is 23:00 on the 30th in UTC, so this also checks that the
    // offset is kept.
    EXPECT_EQ(t.Fin.civil().day, 31u);
}

TEST(Parametre, ListOfEight) {
    const auto& errs = parametre::Errors();
    // ASSERT stops here on a wrong size, before the indexing below could run past the end. The
    // positions checked fix the order of the list, with the payment label errors after the rate
    // error.
    ASSERT_EQ(errs.size(), 8u);
    EXPECT_TRUE(errs[0].Is(parametre::ErrDlcInvalide));
    EXPECT_TRUE(errs[4].Is(parametre::ErrTauxInvalide));
    EXPECT_TRUE(errs[5].Is(paiement::ErrLibelleTropLong));
    EXPECT_TRUE(errs[7].Is(paiement::ErrLibelleCaractere));
    EXPECT_EQ(paiement::ErrLibelleTropLong.message(),
              "un libellé de mode de paiement ne doit pas dépasser 15 caractères");
    EXPECT_EQ(paiement::ErrLibelleCaractere.message(),
              "un libellé de mode de paiement ne peut pas contenir les caractères < > & \"");
}

}  // namespace
