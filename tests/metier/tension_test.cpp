/*
 * Covers the notice that a client has already bought a product: first the texts of a hand-filled
 * alert, then the lookup that opening a sale sets off. The purchases may arrive after StartVente
 * returns, so the sale tests call WaitTensionForTest before reading TensionFor. The store of the
 * fixture decides the connection, the purchases and the failures.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/tension.h"
#include "sale_fixture.h"
#include "testsupport/log_capture.h"

namespace {

using metier_test::SaleTest;
using namespace std::chrono_literals;

// Dated at local midnight, so the day in the expected texts holds in any time zone. For a product
// sold by weight qte is in grams: 1500 reads as 1.5 kg.
metier::TensionInfo Achat(int64_t produit, unsigned day, int64_t qte) {
    return {produit, support::Time::LocalCivil({2026, 3, day, 0, 0, 0, 0}), qte};
}

TEST(Tension, Texts) {
    metier::TensionAlert a;
    a.ProduitNom = "Pommes";
    a.VenduPoids = true;
    EXPECT_EQ(a.Title(), "⚠ SOUS TENSION — Pommes");
    EXPECT_EQ(a.Detail(), "historique non vérifié (hors ligne)");
    a.Checked = true;
    EXPECT_EQ(a.Detail(), "aucun achat antérieur de ce client");
    a.Found = true;
    a.Infos = {Achat(10, 5, 1500)};
    EXPECT_EQ(a.Detail(), "dernier achat le 05/03/2026 : 1.5 kg");
    a.Infos.push_back(Achat(10, 1, 2000));
    EXPECT_EQ(a.Detail(), "dernier achat le 05/03/2026 : 1.5 kg, précédent le 01/03/2026 : 2 kg");
    // With a third entry the text goes back to the first purchase alone.
    a.Infos.push_back(Achat(10, 2, 250));
    EXPECT_EQ(a.Detail(), "dernier achat le 05/03/2026 : 1.5 kg");

    EXPECT_EQ(metier::formatQteTension(3, false), "3");
    EXPECT_EQ(metier::formatQteTension(250, true), "0.25 kg");
    EXPECT_EQ(metier::formatQteTension(2000, true), "2 kg");
}

TEST_F(SaleTest, TensionFetchedOnItsOwnTask) {
    store->SetConnected(true);
    // The purchase of product 12 sits between the two of product 10: TensionFor(10) must skip it
    // and keep the order, 1500 then 2000.
    store->SetTension(5, {Achat(10, 5, 1500), Achat(12, 2, 1), Achat(10, 1, 2000)});
    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_TRUE(metier::WaitTensionForTest(5s));
    auto c = Current();
    auto t = c->TensionFor(10);
    EXPECT_TRUE(t.checked);
    EXPECT_TRUE(t.found);
    ASSERT_EQ(t.infos.size(), 2u);
    EXPECT_EQ(t.infos[0].QteTotale, 1500);
    EXPECT_EQ(t.infos[1].QteTotale, 2000);
    // Product 13 is in no purchase: checked without found means a lookup that gave nothing, unlike
    // one that never took place.
    t = c->TensionFor(13);
    EXPECT_TRUE(t.checked);
    EXPECT_FALSE(t.found);
}

TEST_F(SaleTest, TensionOfflineOrFailedStaysUnchecked) {
    ASSERT_FALSE(metier::StartVente(5));  // offline: nothing fetched
    ASSERT_TRUE(metier::WaitTensionForTest(5s));
    EXPECT_EQ(store->CallCount("CheckConnect"), 1);
    EXPECT_EQ(store->CallCount("GetClientTension"), 0);
    EXPECT_FALSE(Current()->TensionFor(10).checked);

    metier::CurrentClient.reset();
    metier::ClientsEnAttente.clear();
    store->SetConnected(true);
    store->FailOn("GetClientTension", support::Error::New("503"));
    // Capturing starts after the offline sale, so the single line expected below belongs to the
    // failed fetch.
    testsupport::LogCapture log;
    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_TRUE(metier::WaitTensionForTest(5s));
    EXPECT_FALSE(Current()->TensionFor(10).checked);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "fetch tension client 5 : 503");
}

}  // namespace
