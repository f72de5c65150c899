/*
 * Drives the basket of a running sale: adding, searching and removing lines, with the totals, the
 * events sent to the screen and the stored lines that mirror the basket. The fixture starts the
 * sale of client 5 and keeps its basket. A successful add or removal changes both the lines in
 * memory and the store, then sends "total" and "panier", which arrive later, so a test waits for
 * them before comparing. A refused or failed operation must leave lines, totals and events as they
 * were. LineTotals, which prices a single line, is also checked alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/panier.h"
#include "core/metier/tension.h"
#include "sale_fixture.h"

namespace {

using metier_test::SaleTest;
using Events = std::vector<std::string>;
using namespace std::chrono_literals;

class PanierTest : public SaleTest {
protected:
    void SetUp() override {
        SaleTest::SetUp();
        // The sale has to start before the basket is read below, since the basket belongs to the
        // current client. A failed assertion in SetUp also keeps the test body from running
        // without a basket.
        ASSERT_FALSE(metier::StartVente(5));
        // The sale's tension task has asked the server before a test counts
        // the store's calls.
        ASSERT_TRUE(metier::WaitTensionForTest(5s));
        panier = Current()->Panier;
    }

    // Waits for the screen's tasks to have taken n events.
    Events WaitEvents(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Gives up after 5 s and returns what has arrived, so a missing event shows as a failed
        // comparison and not as a test that hangs.
        while (chans.Events().size() < n && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return chans.Events();
    }

    std::vector<std::string> Noms() const {
        std::vector<std::string> out;
        for (const auto& p : panier->Produits) {
            out.push_back(p->Nom);
        }
        return out;
    }

    // Shared ownership keeps the basket usable in a test after its client has left the sale.
    std::shared_ptr<metier::Panier> panier;
};

TEST_F(PanierTest, WeighedLineRoundsToTheCent) {
    // 1250 g at 1,99 € per kilogram, participation 100 %.
    ASSERT_FALSE(Add("POM1", "1,25"));
    ASSERT_EQ(panier->Produits.size(), 1u);
    const auto& line = *panier->Produits[0];
    EXPECT_EQ(line.Quantite, 1250);
    EXPECT_EQ(line.Code, "pom1");
    // 1250 × 199 / 1000 = 248.75, rounded to 249; at a participation of 100 % both totals agree.
    EXPECT_EQ(panier->ParticipationTotale, 249);
    EXPECT_EQ(panier->RealPriceTotal, 249);
    // Mirrored as a stored line of the unfinished sale.
    auto stored = store->GetLine(line.VenteDID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Vid, panier->VenteID);
    EXPECT_EQ(stored->Quantite, 1250);
    EXPECT_EQ(stored->CodeProduit, "pom1");
    // The stored line holds the participation for one kilogram, 199, not the 249 of the line.
    EXPECT_EQ(stored->Participation, 199);
    EXPECT_EQ(WaitEvents(2), (Events{"total", "panier"}));
}

// A line's amount is exact to the half cent: the grams times the price per
// kilogram, divided by 1000 and rounded halves away from zero; the kilograms
// are never a floating-point number (0.145 kg is 0.14499... there).
TEST(LineAmountTest, HalfCentsRoundAwayFromZero) {
    struct Case {
        int64_t grams, cents;  // the price per kilogram, or per unit when grams is 0
        int64_t units;
        int64_t amount;
    };
    const Case cases[] = {
        {145, 100, 0, 15},    // 14.5
        {820, 75, 0, 62},     // 61.5
        {1250, 199, 0, 249},  // 248.75
        {750, 250, 0, 188},   // 187.5
        {250, 250, 0, 63},    // 62.5
        {1, 1, 0, 0},         // 0.001
        {500, 1, 0, 1},       // 0.5
        {0, 333, 3, 999},    {1000, std::numeric_limits<int64_t>::max(), 0, std::numeric_limits<int64_t>::max()},
    };
    // Both amounts get the same price, so they must round alike. The last case needs an
    // intermediate product wider than 64 bits: 1000 g at the largest price, divided by 1000, is
    // that price again.
    for (const Case& c : cases) {
        metier::Produit p;
        p.VenduPoids = c.grams > 0;
        p.Quantite = p.VenduPoids ? c.grams : c.units;
        p.Montant = c.cents;
        p.PrixReelCentimes = c.cents;
        const auto line = metier::LineTotals(p);
        ASSERT_TRUE(line) << c.grams << " g, " << c.cents;
        EXPECT_EQ(line->participation, c.amount) << c.grams << " g, " << c.cents;
        EXPECT_EQ(line->realPrice, c.amount) << c.grams << " g, " << c.cents;
    }

    // Every exact half cent of prices up to 20 € a kilogram and weights up to 5 kg.
    metier::Produit p;
    p.VenduPoids = true;
    // Mismatches are counted and checked once at the end, so a wrong rounding gives one failure
    // instead of thousands.
    int low = 0;
    for (int64_t cents = 1; cents <= 2000; ++cents) {
        for (int64_t grams = 1; grams <= 5000; ++grams) {
            // Keeps exact halves only: 145 g at 100 cents give 14500, remainder 500, and the
            // expected amount is (14500 + 500) / 1000 = 15.
            if (cents * grams % 1000 != 500) {
                continue;
            }
            p.Quantite = grams;
            p.Montant = cents;
            const auto line = metier::LineTotals(p);
            if (!line || line->participation != (cents * grams + 500) / 1000) {
                ++low;
            }
        }
    }
    EXPECT_EQ(low, 0);

    // Beyond 64 bits of cents the line is refused, never wrapped.
    metier::Produit two;
    two.Quantite = 2;
    two.Montant = std::numeric_limits<int64_t>::max();
    const auto over = metier::LineTotals(two);
    ASSERT_FALSE(over);
    EXPECT_TRUE(support::Is(over.error(), metier::ErrMontantHorsLimites));
}

TEST_F(PanierTest, RefusalsAddAndStoreNothing) {
    // Cleared so that the empty list of calls below proves that a blank code is refused before the
    // store is asked.
    store->ClearCalls();
    EXPECT_TRUE(Add("   ").SameAs(metier::ErrNoCode));
    EXPECT_TRUE(store->Calls().empty());
    auto err = Add("123");
    EXPECT_EQ(err.message(), "123 : produit introuvable");
    EXPECT_TRUE(err.Is(metier::ErrNoProduit));
    EXPECT_TRUE(Add("riz", "abc").Is(metier::ErrQuantityNotANumber));
    EXPECT_TRUE(Add("riz", "0").Is(metier::ErrNoQuantity));
    EXPECT_TRUE(Add("riz", "", "abc").Is(metier::ErrRemiseNotFloat));
    // A failed write of the stored line comes back with its own message and must not leave a line
    // in memory without a stored counterpart.
    store->FailOn("CreateTempVenteD", support::Error::New("disque plein"));
    EXPECT_EQ(Add("riz").message(), "disque plein");
    EXPECT_TRUE(panier->Produits.empty());
    EXPECT_TRUE(store->GetSale(panier->VenteID)->lines.empty());
    EXPECT_TRUE(chans.Events().empty());

    EXPECT_TRUE(
        panier->AddPanier("riz", "", "", false, nullptr, &chans.total, &chans.message).SameAs(metier::ErrChannelNil));
}

TEST_F(PanierTest, SolidarityClientRefusedBeneficiaryProduct) {
    auto c = Client(6);
    c.Solidaire = true;
    c.TauxSolidaire = 10;
    store->AddClient(c);
    auto p = AddProduit(20, "Huile", 500, 50, {"huile"});
    p.Solidaire = false;
    store->AddProduit(p, {"huile"});
    // Client 5 goes on hold so that client 6 can become the current one. The fixture's panier is
    // still the basket of client 5, which is why the end of this test reads Current()->Panier.
    ASSERT_FALSE(metier::AddClientAttente(Current()));
    ASSERT_FALSE(metier::StartVente(6));
    const int64_t before = store->CallCount("CreateTempVenteD");
    EXPECT_TRUE(Add("huile").SameAs(metier::ErrProduitNotSolidaire));
    EXPECT_EQ(store->CallCount("CreateTempVenteD"), before);
    ASSERT_FALSE(Add("riz"));
    EXPECT_EQ(Current()->Panier->ParticipationTotale, 30);  // 10 % of 3 €
}

TEST_F(PanierTest, AddingWhileFilteredClearsTheFilterAndWarnsOfStock) {
    ASSERT_FALSE(Add("riz"));
    ASSERT_FALSE(Add("lait"));
    panier->SearchProduits("ri");
    EXPECT_TRUE(panier->IsFiltered);
    // The value is the index of the last visible row, not a count: the single match, Riz, gives 0,
    // and an empty list gives -1.
    EXPECT_EQ(Current()->VisiblePanierLength(), 0);
    auto p = AddProduit(30, "Farine complète T80", 150, 50, {"farine"});
    p.Stock = 0;
    store->AddProduit(p, {"farine"});
    // The two adds above sent two events each; these four have to be out of the way before the
    // events of the next add are compared.
    chans.Clear(4);
    ASSERT_FALSE(Add("farine"));
    // The filter "ri" would hide the new line, so adding drops it and all three rows show, with 2
    // as last index.
    EXPECT_FALSE(panier->IsFiltered);
    EXPECT_TRUE(panier->SearchResults.empty());
    EXPECT_EQ(Current()->VisiblePanierLength(), 2);
    auto events = WaitEvents(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "total");
    EXPECT_EQ(events[1], "panier");
    // The warning does not block the line, which is already in the basket. The name is cut to its
    // first ten characters.
    EXPECT_EQ(events[2], "Stock enregistré dépassé pour Farine com");
}

TEST_F(PanierTest, SearchRules) {
    EXPECT_EQ(Current()->VisiblePanierLength(), -1);
    for (const char* c : {"pom2", "riz", "cpt", "lait", "pom1"}) {
        ASSERT_FALSE(Add(c));
    }
    // A search without a match leaves the filter off, so the five rows stay visible, with 4 as
    // last index.
    panier->SearchProduits("xyz");
    EXPECT_FALSE(panier->IsFiltered);
    EXPECT_EQ(Current()->VisiblePanierLength(), 4);
    panier->SearchProduits("POMMES");
    EXPECT_TRUE(panier->IsFiltered);
    ASSERT_EQ(panier->SearchResults.size(), 2u);
    EXPECT_EQ(panier->SearchResults[0]->Nom, "Pommes Gala");
    panier->SearchProduits("  ");
    EXPECT_FALSE(panier->IsFiltered);
    panier->SearchProduits("pom");
    EXPECT_EQ(panier->SearchResults.size(), 3u);  // "Compote de pomme" too
    panier->ResetFiltre();
    EXPECT_FALSE(panier->IsFiltered);
    EXPECT_TRUE(panier->SearchResults.empty());
}

TEST_F(PanierTest, RemovingAFilteredRow) {
    for (const char* c : {"riz", "pom2", "lait", "pom1", "cpt"}) {
        ASSERT_FALSE(Add(c));
    }
    panier->SearchProduits("Pom");  // Pommes Gala, Pommes Golden, Compote de pomme
    ASSERT_EQ(panier->SearchResults.size(), 3u);
    panier->SearchProduits("Pommes");
    ASSERT_EQ(panier->SearchResults.size(), 2u);
    const auto removed = panier->SearchResults[1];
    const int64_t before = panier->ParticipationTotale;
    chans.Clear(10);
    // With a filter on, the index counts filtered rows: 1 is Pommes Golden, the fourth line of the
    // basket, whereas index 1 of the whole basket is Pommes Gala, which must stay.
    ASSERT_FALSE(panier->RemoveProduitByIndex(1, &chans.panier, &chans.total));
    EXPECT_EQ(Noms(), (std::vector<std::string>{"Riz", "Pommes Gala", "Lait", "Compote de pomme"}));
    ASSERT_EQ(panier->SearchResults.size(), 1u);
    EXPECT_EQ(panier->SearchResults[0]->Nom, "Pommes Gala");
    EXPECT_EQ(panier->ParticipationTotale, before - removed->Montant);
    EXPECT_FALSE(store->GetLine(removed->VenteDID));
    EXPECT_EQ(WaitEvents(2), (Events{"total", "panier"}));

    // The filter's last row goes: the filter stays on an empty list.
    ASSERT_FALSE(panier->RemoveProduitByIndex(0, &chans.panier, &chans.total));
    EXPECT_TRUE(panier->IsFiltered);
    EXPECT_TRUE(panier->SearchResults.empty());
    EXPECT_EQ(Current()->VisiblePanierLength(), -1);
    EXPECT_EQ(panier->Produits.size(), 3u);
    // The index is checked against the empty filtered list, so even 0 is refused although three
    // lines remain in the basket.
    EXPECT_TRUE(panier->RemoveProduitByIndex(0, &chans.panier, &chans.total));
}

TEST_F(PanierTest, FailedStoredDeletionLeavesTheBasket) {
    ASSERT_FALSE(Add("riz"));
    ASSERT_FALSE(Add("lait"));
    // The basket must keep the line when its stored deletion fails: a line gone from the screen
    // but still stored would come back when the basket is rebuilt from the store.
    store->FailOn("DeleteVenteD", support::Error::New("base verrouillée"));
    chans.Clear(4);
    EXPECT_EQ(panier->RemoveProduitByIndex(0, &chans.panier, &chans.total).message(), "base verrouillée");
    EXPECT_EQ(Noms(), (std::vector<std::string>{"Riz", "Lait"}));
    EXPECT_EQ(panier->ParticipationTotale, 90 + 60);
    EXPECT_TRUE(chans.Events().empty());
}

TEST_F(PanierTest, TensionAlertOfTheLastProductUnderTension) {
    auto p = AddProduit(40, "Sucre", 100, 50, {"sucre"});
    p.SousTension = true;
    store->AddProduit(p, {"sucre"});
    ASSERT_FALSE(Add("sucre"));
    ASSERT_TRUE(panier->TensionAlert);
    EXPECT_EQ(panier->TensionAlert->ProduitNom, "Sucre");
    EXPECT_EQ(panier->TensionAlert->Detail(), "historique non vérifié (hors ligne)");
    ASSERT_FALSE(Add("riz"));
    // Sucre is still in the basket: the alert follows the latest add, and a product without
    // tension clears it.
    EXPECT_FALSE(panier->TensionAlert);
}

TEST_F(PanierTest, NoCurrentClientOrAnotherClientsBasket) {
    auto old = panier;
    ASSERT_FALSE(metier::RemoveClientAttente(Current()));
    EXPECT_FALSE(Current());
    // The kept basket still exists, but the call is refused because no client is current.
    EXPECT_TRUE(old->AddPanier("riz", "", "", false, &chans.panier, &chans.total, &chans.message)
                    .SameAs(metier::ErrCurrentClientNil));
    EXPECT_TRUE(old->RemoveProduitByIndex(0, &chans.panier, &chans.total).SameAs(metier::ErrCurrentClientNil));
    EXPECT_TRUE(metier::SyncInfos().SameAs(metier::ErrCurrentClientNil));
    EXPECT_TRUE(metier::LoadPanier(nullptr).SameAs(metier::ErrCurrentClientNil));
    EXPECT_TRUE(metier::AddClientAttente(nullptr));
    EXPECT_TRUE(metier::RemoveClientAttente(nullptr));
}

TEST_F(PanierTest, RebuildDropsAVanishedProduct) {
    for (const char* c : {"riz", "lait", "cpt"}) {
        ASSERT_FALSE(Add(c));
    }
    const int64_t laitLine = panier->Produits[1]->VenteDID;
    // Product 13 is Lait, the second line. The rebuild skips it and also deletes its stored line,
    // noted above.
    store->RemoveProduit(13);
    auto lines = metier::getAllProduitsFromVenteD(panier->VenteID);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0]->Nom, "Riz");
    EXPECT_EQ((*lines)[1]->Nom, "Compote de pomme");
    EXPECT_FALSE(store->GetLine(laitLine));

    // A failed read is not a vanished product: the error comes back and the basket keeps its three
    // lines. Lait is still among them, because the rebuild above returned a new list without
    // touching the basket.
    store->FailOn("GetProduit", support::Error::New("disque"));
    EXPECT_EQ(panier->GetProduits().message(), "disque");
    EXPECT_EQ(panier->Produits.size(), 3u);
}

}  // namespace
