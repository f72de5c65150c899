/*
 * Checks how payments are entered, refused, totalled and deleted, with amounts typed in euros and
 * kept in cents. The fixture prepares a client with a balance of 15 € and a basket of 20 €, from
 * which the expected remainders and change follow. AddPaiement and PaiementExcedentaire refuse the
 * same inputs with the same errors, but only the first records a payment. The session's point of
 * sale also takes part, since it holds the label of a reserved mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/metier/errors.h"
#include "core/metier/paiements.h"
#include "fixture.h"

namespace {

using metier_test::MetierTest;

class PaiementsTest : public MetierTest {
protected:
    void SetUp() override {
        MetierTest::SetUp();
        auto pdv = std::make_shared<metier::Pdv>();
        pdv->ID = 1;
        pdv->MpR1 = "Bons";
        // Modes are resolved against the session's current point of sale: without MpR1, the label
        // "Bons" would not lead to "Réservé 1".
        metier::GetSession().SetCurrentPdv(pdv);
        c.Solde = 1500;
        c.Panier->ParticipationTotale = 2000;
    }

    // Keeps the order of the client's list, so one comparison checks modes, amounts and order
    // together.
    std::vector<std::pair<std::string, int64_t>> Payments() const {
        std::vector<std::pair<std::string, int64_t>> out;
        for (const auto& p : c.Paiements) {
            out.emplace_back(p.Mode, p.Montant);
        }
        return out;
    }

    metier::Client c;
};

TEST_F(PaiementsTest, AmountsOfOneModeAddUp) {
    ASSERT_FALSE(c.AddPaiement("Chèque", "12,5"));
    EXPECT_EQ(Payments(), (std::vector<std::pair<std::string, int64_t>>{{"Chèque", 1250}}));
    ASSERT_FALSE(c.AddPaiement("Espèces", " 1 "));
    // Added to the existing entry: 1250 + 250 = 1500, and "Chèque" keeps its place before
    // "Espèces".
    ASSERT_FALSE(c.AddPaiement("Chèque", "2,50"));
    EXPECT_EQ(Payments(), (std::vector<std::pair<std::string, int64_t>>{{"Chèque", 1500}, {"Espèces", 100}}));
    EXPECT_EQ(c.GetTotalPaiements(), 1600);
}

TEST_F(PaiementsTest, RefusedAmounts) {
    struct Case {
        const char* label;
        const char* text;
        const support::Error* err;
        const char* message;
    } cases[] = {
        {"Chèque", "12.345", &metier::ErrPaiementNotEnough,
         "12.345 : le montant ne doit pas contenir plus de deux décimales"},
        {"Chèque", "-1", &metier::ErrPaiementNegatif, "-1 : le montant doit être supérieur ou égal à 0"},
        {"Chèque", "abc", &metier::ErrMontantNotNumber, "abc : le montant doit être un nombre"},
        {"Chèque", "", &metier::ErrMontantNotNumber, " : le montant doit être un nombre"},
        {"Chèque", "inf", &metier::ErrMontantNotNumber, nullptr},
        {"Chèque", "NaN", &metier::ErrMontantNotNumber, nullptr},
        {"Chèque", "1e400", &metier::ErrMontantNotNumber, nullptr},
        {"Chèque", "10000", &metier::ErrPaiementTooBig,
         "10000 : le montant du paiement ne peut pas dépasser 9999,99 €"},
        {"Chèque", "1e300", &metier::ErrPaiementTooBig,
         "1e+300 : le montant du paiement ne peut pas dépasser 9999,99 €"},
        {"Chèque", "9999,995", &metier::ErrPaiementNotEnough, nullptr},
        {"bons", "1", &paiement::ErrInvalidPaiement, "bons : mode de paiement invalide"},
        {"Cheque", "1", &paiement::ErrInvalidPaiement, nullptr},
    };
    for (const auto& cs : cases) {
        const auto err = c.AddPaiement(cs.label, cs.text);
        ASSERT_TRUE(err) << cs.text;
        EXPECT_TRUE(err.Is(*cs.err)) << cs.text << ": " << err.message();
        if (cs.message != nullptr) {
            EXPECT_EQ(err.message(), cs.message);
        }
        // Asking about an excess validates the input as the entry does, so a refused amount gives
        // an error rather than a yes or no.
        const auto ex = c.PaiementExcedentaire(cs.label, cs.text);
        ASSERT_FALSE(ex) << cs.text;
        EXPECT_TRUE(ex.error().Is(*cs.err)) << cs.text;
    }
    EXPECT_TRUE(c.Paiements.empty());
}

TEST_F(PaiementsTest, CeilingOfTheTotal) {
    ASSERT_FALSE(c.AddPaiement("Carte Bancaire", "9999,99"));
    // 999999 + 1 = 1000000 cents: each amount is allowed alone, and only their sum passes the
    // ceiling.
    const auto err = c.AddPaiement("Espèces", "0,01");
    EXPECT_TRUE(err.SameAs(metier::ErrTotalPaiementsTooBig));  // itself, not wrapped
    EXPECT_TRUE(c.PaiementExcedentaire("Espèces", "0,01").error().SameAs(metier::ErrTotalPaiementsTooBig));
    EXPECT_FALSE(c.AddPaiement("Espèces", "0"));
    EXPECT_EQ(c.GetTotalPaiements(), 999999);
}

TEST_F(PaiementsTest, ReservedModeByLabelOrOwnText) {
    ASSERT_FALSE(c.AddPaiement("Bons", "1"));
    // Both spellings fall into one entry, 100 + 200 = 300, kept under the mode's own text and not
    // under the point of sale's label.
    ASSERT_FALSE(c.AddPaiement("Réservé 1", "2"));
    EXPECT_EQ(Payments(), (std::vector<std::pair<std::string, int64_t>>{{"Réservé 1", 300}}));
    EXPECT_TRUE(c.AddPaiement("BONS", "1").Is(paiement::ErrInvalidPaiement));
}

TEST_F(PaiementsTest, Excess) {
    ASSERT_FALSE(c.AddPaiement("Chèque", "15"));
    struct Case {
        const char* label;
        const char* text;
        bool want;
    } partly[] = {
        {"Carte Bancaire", "6", true}, {"Carte Bancaire", "5", false}, {"Carte Bancaire", "5,01", true},
        {"Espèces", "50", false},      {"Bons", "0", false},
    };
    for (const auto& cs : partly) {
        // 1500 of 2000 cents are paid, so 500 remain: a card payment of 500 is exact and one of
        // 501 is in excess. Cash may go past the remainder, because change can be given back.
        const auto ex = c.PaiementExcedentaire(cs.label, cs.text);
        ASSERT_TRUE(ex) << cs.text;
        EXPECT_EQ(*ex, cs.want) << cs.label << " " << cs.text;
    }
    ASSERT_FALSE(c.AddPaiement("Chèque", "5"));
    EXPECT_TRUE(*c.PaiementExcedentaire("Carte Bancaire", "0,01"));
    EXPECT_FALSE(*c.PaiementExcedentaire("Carte Bancaire", "0"));
    EXPECT_FALSE(*c.PaiementExcedentaire("Espèces", "100"));
    EXPECT_EQ(c.GetTotalPaiements(), 2000);  // asking records nothing
}

TEST_F(PaiementsTest, Figures) {
    ASSERT_FALSE(c.AddPaiement("Chèque", "15"));
    EXPECT_EQ(c.GetRestantDu(), 500);
    EXPECT_FALSE(c.GetRendu());
    // 1500 - 2000: the 1500 paid by cheque do not enter the balance.
    EXPECT_EQ(c.GetSolde(), -500);
    ASSERT_FALSE(c.AddPaiement("Espèces", "10"));
    // Paid 2500 for 2000: the 500 over become the change, and the remainder stops at 0 instead of
    // turning negative.
    EXPECT_EQ(c.GetRestantDu(), 0);
    EXPECT_EQ(c.GetRendu(), 500);
    c.Paiements.clear();
    ASSERT_FALSE(c.AddPaiement("Autre", "20"));
    EXPECT_EQ(c.GetRendu(), 0);
    EXPECT_EQ(c.GetRestantDu(), 0);
}

TEST_F(PaiementsTest, DeletePaiementKeepsOrderAndChecksTheIndex) {
    ASSERT_FALSE(c.AddPaiement("Chèque", "1"));
    ASSERT_FALSE(c.AddPaiement("Espèces", "2"));
    ASSERT_FALSE(c.AddPaiement("Autre", "3"));
    // Both indexes fall just outside the valid range, 0 to 2, and are ignored.
    c.DeletePaiement(-1);
    c.DeletePaiement(3);
    EXPECT_EQ(c.Paiements.size(), 3u);
    c.DeletePaiement(1);
    EXPECT_EQ(Payments(), (std::vector<std::pair<std::string, int64_t>>{{"Chèque", 100}, {"Autre", 300}}));
}

TEST_F(PaiementsTest, ValidateReturnsModeAndCents) {
    const auto v = metier::validatePaiement(c, "Bons", "0.1");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Mode, "Réservé 1");
    EXPECT_EQ(v->Montant, 10);
    EXPECT_EQ(metier::validatePaiement(c, "Chèque", "0,29")->Montant, 29);  // 28.999999... rounded, not cut
}

}  // namespace
