// Amounts out of the bounds of 64 bits of cents: a line that cannot be priced
// is refused (never counted 0 or wrapped), and totals and balances give an error.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/panier.h"
#include "core/metier/quantite.h"
#include "core/metier/ticket.h"
#include "sale_fixture.h"

namespace {

using metier_test::SaleTest;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class MontantsTest : public SaleTest {
protected:
    // A product of point of sale 1 with its own participation, for beneficiary
    // clients too.
    void Produit(int64_t id, const std::string& code, int64_t prix, int64_t part, bool poids = false) {
        metier::Produit p;
        p.ID = id;
        p.PdvID = 1;
        p.CategorieID = kCategorie;
        p.Nom = code;
        p.PrixReelCentimes = prix;
        p.ParticipationCentimes = part;
        p.VenduPoids = poids;
        p.Stock = 1000000;
        p.Solidaire = true;
        store->AddProduit(p, {code});
    }

    // Client 5 as stored, changed by the case, then its sale started.
    template <class F>
    void Start(F change) {
        metier::Client c = Client(5);
        change(c);
        store->AddClient(c);
        ASSERT_FALSE(metier::StartVente(5));
    }

    static client::Tarif Tarif(int64_t produit, int64_t reduc) {
        client::Tarif t;
        t.ID = 1;
        t.Produit = produit;
        t.Reduc = reduc;
        t.Debut = Mars(1);
        t.Fin = Mars(31);
        return t;
    }

    size_t StoredLines() { return store->GetVentesD(Current()->Panier->VenteID)->size(); }
};

struct AddCase {
    const char* name;
    int64_t prix, part;
    bool poids;
    const char* qte;
    std::optional<int64_t> reduc;          // a tariff of the client on the product
    std::optional<int64_t> tauxSolidaire;  // a beneficiary client at this rate
    bool fits;                             // the line is added
};

TEST_F(MontantsTest, ALineThatCannotBePricedIsRefused) {
    const AddCase cases[] = {
        // A tariff rate of 10^12: a participation of 10^18 per unit, times 10.
        {"TariffRate10e12TimesTen", 100000000, 50000000, false, "10", 1000000000000, std::nullopt, false},
        // A participation past 64 bits from the rate alone.
        {"TariffRate10e12OnAHugePrice", 1000000000, 1, false, "1", 1000000000000, std::nullopt, false},
        {"SolidarityRate10e12", 1000000000, 1, false, "1", std::nullopt, 1000000000000, false},
        {"HugeRealPriceTimesThree", kMax / 2, 0, false, "3", std::nullopt, std::nullopt, false},
        {"HugePriceTimesThree", kMax / 2, kMax / 2, false, "3", std::nullopt, std::nullopt, false},
        {"NegativeHugePriceTimesThree", kMin / 2, kMin / 2, false, "3", std::nullopt, std::nullopt, false},
        {"WeighedHugePrice", 9000000000000000000, 1, true, "1,5", std::nullopt, std::nullopt, false},
        {"FullRateOnTheLargestPrice", kMax, 1, false, "1", 100, std::nullopt, false},
        // Within the bounds, however large.
        {"HugeButFitting", 4000000000000000000, 4000000000000000000, false, "2", std::nullopt, std::nullopt, true},
        {"TariffAtFullRate", 4000000000000000000, 1, false, "2", 100, std::nullopt, true},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        metier::CurrentClient.reset();
        Produit(50, "gros", c.prix, c.part, c.poids);
        Start([&](metier::Client& cl) {
            if (c.reduc) {
                cl.Tarifs = {Tarif(50, *c.reduc)};
            }
            if (c.tauxSolidaire) {
                cl.Solidaire = true;
                cl.TauxSolidaire = *c.tauxSolidaire;
            }
        });
        const support::Error err = Add("gros", c.qte);
        const auto& panier = *Current()->Panier;
        if (c.fits) {
            ASSERT_FALSE(err) << err.message();
            ASSERT_EQ(panier.Produits.size(), 1u);
            EXPECT_EQ(panier.RealPriceTotal, c.prix * 2);
            EXPECT_FALSE(panier.TotalErr);
            continue;
        }
        EXPECT_TRUE(err.Is(metier::ErrMontantHorsLimites)) << err.message();
        EXPECT_EQ(err.message(), "gros : montant hors limites");
        EXPECT_TRUE(panier.Produits.empty());
        EXPECT_EQ(StoredLines(), 0u);
        EXPECT_EQ(panier.ParticipationTotale, 0);
        EXPECT_EQ(panier.RealPriceTotal, 0);
        // The basket takes the next line as before.
        ASSERT_FALSE(Add("riz"));
        EXPECT_EQ(panier.Produits.size(), 1u);
        EXPECT_EQ(panier.RealPriceTotal, 300);
    }
}

TEST_F(MontantsTest, TotalsNeverGoPastTheBounds) {
    Produit(50, "gros", 6000000000000000000, 6000000000000000000);
    Produit(51, "neg", -6000000000000000000, -6000000000000000000);
    Start([](metier::Client&) {});
    ASSERT_FALSE(Add("gros"));
    // A second line would carry both totals past the bound.
    EXPECT_TRUE(Add("gros").Is(metier::ErrMontantHorsLimites));
    const auto& panier = *Current()->Panier;
    EXPECT_EQ(panier.Produits.size(), 1u);
    EXPECT_EQ(StoredLines(), 1u);
    EXPECT_EQ(panier.ParticipationTotale, 6000000000000000000);

    // A quantity that would carry them past it is refused, line and stored line unchanged.
    EXPECT_TRUE(metier::EnterQuantity("2", panier.Produits[0].get(), false).Is(metier::ErrMontantHorsLimites));
    EXPECT_EQ(panier.Produits[0]->Quantite, 1);
    EXPECT_EQ(store->GetLine(panier.Produits[0]->VenteDID)->Quantite, 1);

    // Negative amounts are bounded the same way.
    ASSERT_FALSE(Add("neg"));
    ASSERT_FALSE(Add("neg"));
    EXPECT_TRUE(Add("neg").Is(metier::ErrMontantHorsLimites));
    EXPECT_EQ(panier.ParticipationTotale, -6000000000000000000);
}

TEST_F(MontantsTest, AReloadedPriceThatNoLongerFitsStopsTheSale) {
    Produit(50, "gros", 1000, 1000);
    Start([](metier::Client&) {});
    ASSERT_FALSE(Add("gros", "3"));
    // The server's new price, read again at the reload.
    Produit(50, "gros", kMax / 2, kMax / 2);
    auto c = Current();
    const support::Error err = metier::LoadPanier(c);
    EXPECT_TRUE(err.Is(metier::ErrMontantHorsLimites)) << err.message();
    EXPECT_TRUE(c->Panier->TotalErr.Is(metier::ErrMontantHorsLimites));
    ASSERT_FALSE(c->AddPaiement("Espèces", "9999"));
    auto ticket = metier::NewTicket(0);
    ASSERT_FALSE(ticket);
    EXPECT_TRUE(ticket.error().Is(metier::ErrMontantHorsLimites));
}

TEST_F(MontantsTest, BalancesFromTheServerNeverWrap) {
    struct Case {
        const char* name;
        int64_t solde;
        std::optional<int64_t> want;  // GetSolde after one line of 90 cents
    } cases[] = {
        {"LowestBalance", kMin, std::nullopt},
        {"LowestBalanceButOne", kMin + 90, kMin},
        {"HighestBalance", kMax, kMax - 90},
        {"Ordinary", 5000, 4910},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        metier::CurrentClient.reset();
        Start([&](metier::Client& cl) { cl.Solde = c.solde; });
        ASSERT_FALSE(Add("riz"));
        auto client = Current();
        const auto solde = client->GetSolde();
        ASSERT_FALSE(client->AddPaiement("Espèces", "1"));
        const auto ticket = metier::NewTicket(0);
        if (!c.want) {
            ASSERT_FALSE(solde);
            EXPECT_TRUE(solde.error().Is(metier::ErrMontantHorsLimites));
            ASSERT_FALSE(ticket);
            EXPECT_TRUE(ticket.error().Is(metier::ErrMontantHorsLimites));
            continue;
        }
        ASSERT_TRUE(solde);
        EXPECT_EQ(*solde, *c.want);
        ASSERT_TRUE(ticket) << ticket.error().message();
        EXPECT_EQ(ticket->BudgetRestant, *c.want);
    }
}

}  // namespace
