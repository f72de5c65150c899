/*
 * Checks how typed texts become the quantity and the discount of a sale line. ConvertQuantity
 * turns a text into grams or units and ValidateQuantity applies the limits; EnterQuantity goes
 * through the same rules, then updates the line and its stored line. EnterRemise works out a
 * discount on the line in memory, by percentage or by amount, and SaveRemise writes it to the
 * stored line afterwards. Tables cover the texts, and EnterTest provides a stored line for the
 * tests that reach the store. A refused text or a failed write leaves the line as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/metier/errors.h"
#include "core/metier/quantite.h"
#include "fixture.h"

namespace {

using metier::Produit;
using metier_test::MetierTest;

// ConvertQuantity followed by ValidateQuantity, as the entry of a quantity does.
struct QtyCase {
    const char* text;
    // Chooses the accepted syntax as well as the unit: kilograms take digits around one separator,
    // while units take a floating-point notation such as 1e2, provided that the value is whole.
    bool weighed;
    // Stands for a yes to the question asked above 100. It lifts that limit only, not the one at
    // 9999.
    bool confirmed;
    int64_t want;               // when accepted
    const support::Error* err;  // nullptr: accepted
    const char* message;        // expected error text, when given
};

TEST(Quantite, ConvertAndValidate) {
    // The limits are inclusive: 100 kg, or 100000 g, passes and one gram more asks for
    // confirmation; once confirmed, 9999 kg passes and one gram more is abnormal. An empty text
    // stands for 1 kg or 1 unit. Error texts show a comma as a dot, and the question above 100
    // shows whole kilograms, so 100.001 is reported as 100.
    const QtyCase cases[] = {
        // Weighed: kilograms to grams.
        {"", true, false, 1000, nullptr, nullptr},
        {"  ", true, false, 1000, nullptr, nullptr},
        {"0,5", true, false, 500, nullptr, nullptr},
        {"2", true, false, 2000, nullptr, nullptr},
        {"1,5", true, false, 1500, nullptr, nullptr},
        {" 0.25 ", true, false, 250, nullptr, nullptr},
        {".5", true, false, 500, nullptr, nullptr},
        {"2.125", true, false, 2125, nullptr, nullptr},
        {"+2", true, false, 2000, nullptr, nullptr},
        {"100", true, false, 100000, nullptr, nullptr},
        {"100.001", true, false, 0, &metier::ErrQuantityOver100,
         "100 : la quantité est supérieure à 100. Êtes-vous sûr de vouloir continuer ?"},
        {"150", true, false, 0, &metier::ErrQuantityOver100,
         "150 : la quantité est supérieure à 100. Êtes-vous sûr de vouloir continuer ?"},
        {"100.001", true, true, 100001, nullptr, nullptr},
        {"9999", true, true, 9999000, nullptr, nullptr},
        {"9999.001", true, true, 0, &metier::ErrQuantityAbnormal, "la quantité est anormale"},
        {"10000", true, true, 0, &metier::ErrQuantityAbnormal, nullptr},
        {"-1", true, false, 0, &metier::ErrNoQuantity, "la quantité ne peux pas être inférieure à 0"},
        {"0", true, false, 0, &metier::ErrNoQuantity, nullptr},
        {"1.2345", true, false, 0, &metier::ErrQuantityNotANumber, "1.2345 : la quantité doit être un nombre"},
        {"1.", true, false, 0, &metier::ErrQuantityNotANumber, "1. : la quantité doit être un nombre"},
        {"1,2,3", true, false, 0, &metier::ErrQuantityNotANumber, "1.2.3 : la quantité doit être un nombre"},
        {"abc", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"1e3", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"1.-5", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        // Each part takes digits only: a sign or a space pasted between them is refused.
        {".+5", true, false, 0, &metier::ErrQuantityNotANumber, ".+5 : la quantité doit être un nombre"},
        {",+5", true, false, 0, &metier::ErrQuantityNotANumber, ".+5 : la quantité doit être un nombre"},
        {".-", true, false, 0, &metier::ErrQuantityNotANumber, ".- : la quantité doit être un nombre"},
        {".-5", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"1.+5", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"1. 5", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"1 .5", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"+-1", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"-", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"+", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {".", true, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"-.5", true, false, 0, &metier::ErrNoQuantity, nullptr},
        {"+.5", true, false, 500, nullptr, nullptr},
        {"-0,5", true, false, 0, &metier::ErrNoQuantity, nullptr},
        {"99999999999999999", true, true, 0, &metier::ErrQuantityNotANumber, nullptr},  // beyond 64 bits in grams
        // Units.
        {"", false, false, 1, nullptr, nullptr},
        {"3", false, false, 3, nullptr, nullptr},
        {"1e2", false, false, 100, nullptr, nullptr},
        {"2,5", false, false, 0, &metier::ErrQuantityNotInt, "2.5 : la quantité doit être entière"},
        {"inf", false, false, 0, &metier::ErrQuantityNotInt, "+Inf : la quantité doit être entière"},
        {"nan", false, false, 0, &metier::ErrQuantityNotInt, nullptr},
        {"101", false, false, 0, &metier::ErrQuantityOver100,
         "101 : la quantité est supérieure à 100. Êtes-vous sûr de vouloir continuer ?"},
        {"101", false, true, 101, nullptr, nullptr},
        {"100", false, false, 100, nullptr, nullptr},
        {"9999", false, true, 9999, nullptr, nullptr},
        {"10000", false, true, 0, &metier::ErrQuantityAbnormal, nullptr},
        {"abc", false, false, 0, &metier::ErrQuantityNotANumber, "abc : la quantité doit être un nombre"},
        {"1e400", false, false, 0, &metier::ErrQuantityNotANumber, nullptr},
        {"0", false, false, 0, &metier::ErrNoQuantity, nullptr},
        {"-3", false, false, 0, &metier::ErrNoQuantity, nullptr},
        // Whole numbers beyond 64 bits count as no quantity, whatever their sign.
        {"1e30", false, true, 0, &metier::ErrNoQuantity, nullptr},
        {"-1e30", false, true, 0, &metier::ErrNoQuantity, nullptr},
        {"9223372036854775808", false, true, 0, &metier::ErrNoQuantity, nullptr},
    };
    for (const auto& c : cases) {
        Produit p;
        // The validation needs to know how the product is sold: 1000 means 1 kg on a weighed
        // product, but would be over the limit of 100 in units.
        p.VenduPoids = c.weighed;
        support::Error err;
        const auto q = metier::ConvertQuantity(c.text, c.weighed);
        // A text that does not convert never reaches the validation, so err holds the refusal of
        // whichever step stopped it.
        if (!q) {
            err = q.error();
        } else {
            err = metier::ValidateQuantity(*q, c.confirmed, p);
        }
        const std::string name = std::string("\"") + c.text + "\" weighed=" + (c.weighed ? "1" : "0");
        if (c.err == nullptr) {
            EXPECT_FALSE(err) << name << ": " << err.message();
            // EXPECT_FALSE lets the test go on after a failure, so the value is read only if there
            // is one.
            if (q) {
                EXPECT_EQ(*q, c.want) << name;
            }
            continue;
        }
        ASSERT_TRUE(err) << name;
        EXPECT_TRUE(err.Is(*c.err)) << name << ": " << err.message();
        if (c.message != nullptr) {
            EXPECT_EQ(err.message(), c.message) << name;
        }
    }
}

// Adds a sale line that exists both as a Produit in memory and as a row of the store, so that a
// test can compare the two after each call.
class EnterTest : public MetierTest {
protected:
    // A line stored on an unfinished sale.
    Produit Stored(bool weighed = false) {
        Produit p;
        p.ID = 7;
        p.VenduPoids = weighed;
        p.Quantite = 1;
        p.ParticipationCentimes = 350;
        p.Montant = 350;
        metier::Client c;
        c.ID = 1;
        c.PdvID = 1;
        // The sale is created first, because the stored line needs its identifier.
        venteID = *store->CreateTempVente(c);
        metier::VenteD line;
        line.Vid = venteID;
        line.ProduitID = 7;
        line.Quantite = 1;
        // Ties the returned copy to its stored line, which the tests read back by this identifier.
        p.VenteDID = *store->CreateTempVenteD(line);
        return p;
    }

    int64_t venteID = 0;
};

TEST_F(EnterTest, EnterQuantitySetsTheLineAndItsStoredLine) {
    Produit p = Stored(true);
    ASSERT_FALSE(metier::EnterQuantity("1,25", &p, false));
    EXPECT_EQ(p.Quantite, 1250);
    EXPECT_EQ(store->GetLine(p.VenteDID)->Quantite, 1250);

    // A refused text changes nothing and reaches no store.
    store->ClearCalls();
    const auto err = metier::EnterQuantity("150", &p, false);
    EXPECT_TRUE(err.Is(metier::ErrQuantityOver100));
    EXPECT_EQ(p.Quantite, 1250);
    EXPECT_TRUE(store->Calls().empty());
    // The text refused above passes once confirmed: 150 kg, stored as 150000 g.
    ASSERT_FALSE(metier::EnterQuantity("150", &p, true));
    EXPECT_EQ(store->GetLine(p.VenteDID)->Quantite, 150000);

    EXPECT_EQ(metier::EnterQuantity("2", nullptr, false).message(), "produit ne peut pas être nil");
}

TEST_F(EnterTest, FailedStoreUpdateLeavesTheLineAsStored) {
    Produit p = Stored();
    const auto boom = support::Errorf("disque plein");
    // Makes the store refuse the new quantity. The line must then keep 1; otherwise the basket
    // would count 4 while the stored sale still holds 1.
    store->FailOn("UpdateQuantiteVenteD", boom);
    const auto err = metier::EnterQuantity("4", &p, false);
    EXPECT_TRUE(err.SameAs(boom));
    EXPECT_EQ(p.Quantite, 1);
    EXPECT_EQ(store->GetLine(p.VenteDID)->Quantite, 1);
}

// One discount entry and the line it should give. In both modes an applied discount sets
// RemiseMontant to what is left to pay, not to what is taken off, so it equals Montant: 50 % on
// 350 gives 175, and an entered 2 € gives 200.
struct RemiseCase {
    const char* text;
    int64_t participation;
    std::optional<int64_t> montant;   // expected RemiseMontant
    std::optional<int64_t> pourcent;  // expected RemisePourcent
    // Not read when err is set, since a refused entry must leave Montant at its earlier value.
    int64_t total;                    // expected Montant
    const support::Error* err;
    const char* message;
};

// Runs one case on a fresh line whose result fields already hold values, so that a field set,
// cleared or left alone can be told apart. A failed ASSERT leaves this function only, and the
// remaining cases of the table still run.
void CheckRemise(bool percentMode, const RemiseCase& c) {
    Produit p;
    p.ParticipationCentimes = c.participation;
    p.Montant = 999;  // stale, to see whether it is set
    p.RemiseMontant = 998;
    p.RemisePourcent = 1;
    const auto err = metier::EnterRemise(percentMode, c.text, &p);
    const std::string name = std::string("\"") + c.text + "\" on " + std::to_string(c.participation);
    if (c.err != nullptr) {
        ASSERT_TRUE(err) << name;
        EXPECT_TRUE(err.Is(*c.err)) << name << ": " << err.message();
        if (c.message != nullptr) {
            EXPECT_EQ(err.message(), c.message) << name;
        }
        // Refused: the line is as it was.
        EXPECT_EQ(p.RemiseMontant, 998) << name;
        EXPECT_EQ(p.RemisePourcent, 1) << name;
        EXPECT_EQ(p.Montant, 999) << name;
        return;
    }
    ASSERT_FALSE(err) << name << ": " << err.message();
    EXPECT_EQ(p.RemiseMontant, c.montant) << name;
    EXPECT_EQ(p.RemisePourcent, c.pourcent) << name;
    EXPECT_EQ(p.Montant, c.total) << name;
}

TEST(Remise, PercentMode) {
    // The amount left is cut to the cent: 33 % off 350 leaves 234.5, kept as 234. A blank text
    // clears both discount fields and puts Montant back to the full 350. With a participation of 0
    // the entry is accepted, but Montant is not recomputed.
    const RemiseCase cases[] = {
        {"50", 350, 175, 50, 175, nullptr, nullptr},
        {"33", 350, 234, 33, 234, nullptr, nullptr},
        {" 100 ", 350, 0, 100, 0, nullptr, nullptr},
        {"0", 350, 0, 100, 0, nullptr, nullptr},  // 0 means the whole participation off
        {"", 350, std::nullopt, std::nullopt, 350, nullptr, nullptr},
        {"50", 0, std::nullopt, std::nullopt, 999, nullptr, nullptr},  // nothing to take off: Montant untouched
        {"101", 350, {}, {}, 0, &metier::ErrInvalidRemise, "101 : la remise doit être comprise entre 0 et 100"},
        {"-5", 350, {}, {}, 0, &metier::ErrInvalidRemise, "-5 : la remise doit être comprise entre 0 et 100"},
        {"12.5", 350, {}, {}, 0, &metier::ErrRemiseNotInt, "12.5 : la remise doit être un nombre entier"},
        {"99999999999999999999", 350, {}, {}, 0, &metier::ErrRemiseNotInt, nullptr},
    };
    for (const auto& c : cases) {
        CheckRemise(true, c);
    }
}

TEST(Remise, AmountMode) {
    // The text is the amount still to pay, and the percentage derived from it is cut: 2 € out of
    // 3,50 € takes off 42.86 %, kept as 42, and 3,49 € takes off 0.29 %, kept as 0. The amount has
    // to stay below the participation, so 3,5 is refused here; with a participation of 0 even 0 is
    // refused, unlike in percent mode.
    const RemiseCase cases[] = {
        {"2", 350, 200, 42, 200, nullptr, nullptr},
        {"0", 350, 0, 100, 0, nullptr, nullptr},
        {"1,25", 350, 125, 64, 125, nullptr, nullptr},
        {"3.49", 350, 349, 0, 349, nullptr, nullptr},
        {" ", 350, std::nullopt, std::nullopt, 350, nullptr, nullptr},
        {"3,5", 350, {}, {}, 0, &metier::ErrInvalidRemise, "3.5 : la remise doit être comprise entre 0 et 3,50 €"},
        {"4", 350, {}, {}, 0, &metier::ErrInvalidRemise, "4 : la remise doit être comprise entre 0 et 3,50 €"},
        {"-1", 350, {}, {}, 0, &metier::ErrInvalidRemise, "-1 : la remise doit être comprise entre 0 et 3,50 €"},
        {"1e300", 350, {}, {}, 0, &metier::ErrInvalidRemise, nullptr},
        {"1.234",
         350,
         {},
         {},
         0,
         &metier::ErrRemiseNotEnough,
         "1.234 : la remise ne doit pas contenir plus de deux décimales"},
        {"abc", 350, {}, {}, 0, &metier::ErrRemiseNotFloat, "abc : la remise doit être un nombre"},
        {"inf", 350, {}, {}, 0, &metier::ErrRemiseNotFloat, "inf : la remise doit être un nombre"},
        {"0", 0, {}, {}, 0, &metier::ErrInvalidRemise, "0 : la remise doit être comprise entre 0 et 0,00 €"},
    };
    for (const auto& c : cases) {
        CheckRemise(false, c);
    }
}

TEST(Remise, Conversions) {
    EXPECT_EQ(metier::pourcentToMontant(33, 350), 234);
    EXPECT_EQ(metier::pourcentToMontant(100, 350), 0);
    // The two conversions are not exact inverses, because both cut: 200 out of 350 gives 42 %, but
    // 42 % off 350 leaves 203.
    EXPECT_EQ(metier::montantToPourcent(200, 350), 42);
    EXPECT_EQ(metier::montantToPourcent(0, 350), 100);
    // A participation of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(metier::montantToPourcent(0, 0), 0);
    // Wide enough for any participation a price can give.
    EXPECT_EQ(metier::pourcentToMontant(50, 9000000000000000000), 4500000000000000000);
    // 100 × 9×10^18 does not fit in 64 bits although the result does, so the intermediate product
    // needs a wider type or another order of operations.
    EXPECT_EQ(metier::montantToPourcent(0, 9000000000000000000), 100);
}

TEST_F(EnterTest, SaveRemiseStoresBothFields) {
    Produit p = Stored();
    ASSERT_FALSE(metier::EnterRemise(true, "50", &p));
    // Saving is a step of its own: the discount is first worked out on the line, 50 % of 350
    // giving 175, then both fields are written.
    ASSERT_FALSE(metier::SaveRemise(&p));
    auto line = store->GetLine(p.VenteDID);
    EXPECT_EQ(line->RemiseMontant, 175);
    EXPECT_EQ(line->RemisePourcent, 50);

    // A blank entry clears the discount, and the save has to write the two empty values; otherwise
    // the stored line would keep 175 and 50.
    ASSERT_FALSE(metier::EnterRemise(true, "", &p));
    ASSERT_FALSE(metier::SaveRemise(&p));
    line = store->GetLine(p.VenteDID);
    EXPECT_FALSE(line->RemiseMontant);
    EXPECT_FALSE(line->RemisePourcent);

    // A null line is refused by both calls with the plain error itself, not a wrapped one.
    EXPECT_TRUE(metier::SaveRemise(nullptr).SameAs(metier::ErrProduitNil));
    EXPECT_TRUE(metier::EnterRemise(true, "5", nullptr).SameAs(metier::ErrProduitNil));
}

}  // namespace
