/*
 * Checks the parking of sales and the reloading of baskets against a test store that holds the
 * sales and can be told to fail a named call. A sale goes through StartVente, Add and
 * AddClientAttente; the parked list lives in memory, and GetEnAttentes builds it again from the
 * store. LoadPanier reads the lines back and prices them in order, each drawing on the client's
 * tariff quota, so several tests compare prices around a reload. A returned error is true on
 * failure, so ASSERT_FALSE means that the call worked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/panier.h"
#include "sale_fixture.h"

namespace {

using metier_test::SaleTest;

class AttenteTest : public SaleTest {
protected:
    // Starts a sale for the client, adds the codes and parks it.
    void Park(int64_t id, const std::vector<std::string>& codes) {
        // Must come first: Add and Current() work on the client whose sale was started last.
        ASSERT_FALSE(metier::StartVente(id));
        for (const auto& c : codes) {
            ASSERT_FALSE(Add(c));
        }
        ASSERT_FALSE(metier::AddClientAttente(Current()));
    }

    // Gives the ids in list order, so the tests check the order as well as who is parked.
    static std::vector<int64_t> Parked() {
        std::vector<int64_t> ids;
        for (const auto& c : *metier::ClientsEnAttente.Load()) {
            ids.push_back(c->ID);
        }
        return ids;
    }

    // A tariff of the client: pourcent of the real price for one product, with a quota.
    static client::Tarif Tarif(int64_t produit, int64_t reduc, int64_t quota) {
        // A quota of 0 sets no limit: ReloadRewritesALineWhoseTariffChanged gets the tariff price
        // for both units with it.
        client::Tarif t;
        t.ID = produit;
        t.Produit = produit;
        t.Reduc = reduc;
        t.QuantiteMax = quota;
        t.Debut = Mars(1);
        t.Fin = Mars(31);
        return t;
    }
};

TEST_F(AttenteTest, ParkingTwiceReplacesInPlace) {
    for (int64_t id : {6, 7}) {
        store->AddClient(Client(id));
    }
    Park(5, {"riz"});
    Park(6, {"lait"});
    ASSERT_FALSE(metier::StartVente(5));
    auto again = Current();
    ASSERT_FALSE(metier::AddClientAttente(again));
    // Client 5 keeps the first place: a removal followed by an append would give 6, 5, and a plain
    // append 5, 6, 5.
    EXPECT_EQ(Parked(), (std::vector<int64_t>{5, 6}));
    EXPECT_EQ((*metier::ClientsEnAttente.Load())[0], again);
}

TEST_F(AttenteTest, RebuildAfterRestartKeepsOrderAndSkipsTheUnloadable) {
    for (int64_t id : {6, 7, 8}) {
        store->AddClient(Client(id));
    }
    Park(5, {"riz"});
    Park(6, {"lait"});
    Park(7, {"cpt"});
    ASSERT_FALSE(metier::StartVente(8));  // started, left without products
    metier::CurrentClient.reset();
    // Saves client 6 again with an access that has ended, so that its parked sale can no longer be
    // loaded.
    auto ended = Client(6);
    ended.Datef = Mars(14);
    store->AddClient(ended);

    metier::ClientsEnAttente.clear();  // as after a restart
    // The error about client 6 is returned, but it does not stop the rebuild: 5 and 7 are still
    // listed.
    auto err = metier::GetEnAttentes();
    EXPECT_EQ(err.message(), "erreur lors de la récupération des clients en attente : ce client n'a plus d'accès");
    EXPECT_TRUE(err.Is(metier::ErrDateAccesPassee));
    EXPECT_EQ(Parked(), (std::vector<int64_t>{5, 7}));
    // Four sales were started and only client 8's had no lines, so 4 - 1 = 3 remain. Client 6's
    // sale is skipped in the list but stays in the store.
    EXPECT_EQ(store->GetVentesEnCours(1)->size(), 3u);  // the empty sale was cleaned

    // StartVente takes up the stored sale again and LoadPanier brings back its line.
    ASSERT_FALSE(metier::StartVente(7));
    ASSERT_FALSE(metier::LoadPanier(Current()));
    ASSERT_EQ(Current()->Panier->Produits.size(), 1u);
    EXPECT_EQ(Current()->Panier->Produits[0]->Nom, "Compote de pomme");
}

TEST_F(AttenteTest, RebuildFailures) {
    store->FailOn("CleanVentesEnCours", support::Error::New("verrou"));
    auto err = metier::GetEnAttentes();
    EXPECT_EQ(err.message(), "erreur lors de la récupération des clients en attente : verrou");
    EXPECT_TRUE(metier::ClientsEnAttente.empty());
}

TEST_F(AttenteTest, RemoveDeletesTheSaleFirst) {
    Park(5, {"riz"});
    ASSERT_FALSE(metier::StartVente(5));
    auto c = Current();
    store->FailOn("DeleteVente", support::Error::New("verrou"));
    EXPECT_EQ(metier::RemoveClientAttente(c).message(), "verrou");
    // When the store refuses the deletion, the current client and the list stay untouched, so the
    // same call can be made again.
    EXPECT_EQ(Current(), c);
    EXPECT_EQ(Parked(), (std::vector<int64_t>{5}));
    store->ClearFailures();
    ASSERT_FALSE(metier::RemoveClientAttente(c));
    EXPECT_FALSE(Current());
    EXPECT_TRUE(Parked().empty());
    // c still holds the basket after the removal, which is how the sale's id can be read here.
    EXPECT_FALSE(store->GetSale(c->Panier->VenteID));
}

TEST_F(AttenteTest, ReloadOfAnUnchangedBasketKeepsItsPricesAndQuotas) {
    // A quota of 3 units at 10 % for rice, then the full participation (30 %).
    auto c = Client(5);
    c.Tarifs = {Tarif(12, 10, 3)};
    store->AddClient(c);
    ASSERT_FALSE(metier::StartVente(5));
    // ParticipationCentimes is per unit: rice at 3.00 gives 30 under the tariff and 90 at the full
    // 30 %. The lines of 2, 2 and 1 units get 30, 30 and 90, since a line that finds any quota
    // left is priced wholly by the tariff.
    ASSERT_FALSE(Add("riz", "2"));
    ASSERT_FALSE(Add("riz", "2"));  // takes the last unit of the quota: priced by the tariff, quota used up
    ASSERT_FALSE(Add("riz", "1"));
    auto client = Current();
    std::vector<int64_t> parts;
    for (const auto& p : client->Panier->Produits) {
        parts.push_back(p->ParticipationCentimes);
    }
    const int64_t total = client->Panier->ParticipationTotale;
    // Forgets the calls made by the additions, so that the count after the loop covers the reloads
    // only.
    store->ClearCalls();

    // Repeated because each reload must start from a whole quota: if use added up from one reload
    // to the next, the tariff lines would turn to 90.
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(metier::LoadPanier(client));
        std::vector<int64_t> again;
        for (const auto& p : client->Panier->Produits) {
            again.push_back(p->ParticipationCentimes);
        }
        EXPECT_EQ(again, parts) << "reload " << i;
        EXPECT_EQ(client->Panier->ParticipationTotale, total) << "reload " << i;
    }
    // No price changed, so no stored line may be rewritten.
    EXPECT_EQ(store->CallCount("UpdateTempVenteD"), 0);

    // A removal gives back the quota its line held: the lines are priced again in
    // order at once, so that the next reload finds them as they are shown.
    ASSERT_FALSE(client->Panier->RemoveProduitByIndex(0, &chans.panier, &chans.total));
    EXPECT_EQ(client->Panier->Produits[0]->ParticipationCentimes, 30);
    EXPECT_EQ(client->Panier->Produits[1]->ParticipationCentimes, 30);  // took the unit given back
    EXPECT_EQ(store->GetLine(client->Panier->Produits[1]->VenteDID)->Participation, 30);
    ASSERT_FALSE(Add("riz", "2"));
    // The two lines left hold 2 + 1 = 3 units, the whole quota, so the new line pays the full 90.
    EXPECT_EQ(client->Panier->Produits.back()->ParticipationCentimes, 90);
    const int64_t after = client->Panier->ParticipationTotale;
    ASSERT_FALSE(metier::LoadPanier(client));
    EXPECT_EQ(client->Panier->ParticipationTotale, after);
}

TEST_F(AttenteTest, ARefusedAdditionTakesNoQuota) {
    auto c = Client(5);
    c.Tarifs = {Tarif(12, 10, 2)};
    store->AddClient(c);
    ASSERT_FALSE(metier::StartVente(5));
    EXPECT_TRUE(Add("riz", "2", "abc"));  // priced, then the discount is refused
    store->FailOn("CreateTempVenteD", support::Error::New("disque plein"));
    EXPECT_TRUE(Add("riz", "2"));
    store->ClearFailures();
    // Either refused addition would have used up both units of the quota had it kept them, and
    // this line would then cost 90 instead of 30.
    ASSERT_FALSE(Add("riz", "2"));
    EXPECT_EQ(Current()->Panier->Produits[0]->ParticipationCentimes, 30);  // the quota was still whole
}

TEST_F(AttenteTest, ReloadRewritesALineWhoseTariffChanged) {
    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_FALSE(Add("riz", "2"));
    ASSERT_FALSE(Add("lait"));
    auto client = Current();
    const int64_t rizLine = client->Panier->Produits[0]->VenteDID;
    EXPECT_EQ(client->Panier->Produits[0]->ParticipationCentimes, 90);

    auto c = Client(5);
    c.Tarifs = {Tarif(12, 10, 0)};
    store->AddClient(c);
    // SyncInfos puts a new client object in place with an empty basket, so Current() must be read
    // again and LoadPanier called before its lines are used.
    ASSERT_FALSE(metier::SyncInfos());
    auto fresh = Current();
    EXPECT_NE(fresh, client);
    EXPECT_TRUE(fresh->Panier->Produits.empty());
    ASSERT_FALSE(metier::LoadPanier(fresh));
    ASSERT_EQ(fresh->Panier->Produits.size(), 2u);
    EXPECT_EQ(fresh->Panier->Produits[0]->ParticipationCentimes, 30);
    // The line is repriced under its old id, not deleted and created again.
    EXPECT_EQ(fresh->Panier->Produits[0]->VenteDID, rizLine);
    EXPECT_EQ(store->GetLine(rizLine)->Participation, 30);
    EXPECT_EQ(store->GetLine(rizLine)->PartPourcent, 10);
    EXPECT_EQ(fresh->Panier->Produits[1]->ParticipationCentimes, 60);  // unchanged line kept
    // Two units of rice at 30 make 60, plus one milk at 60: 120.
    EXPECT_EQ(fresh->Panier->ParticipationTotale, 60 + 60);
}

TEST_F(AttenteTest, SyncInfosKeepsPaymentsAndSale) {
    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_FALSE(Add("riz"));
    auto client = Current();
    ASSERT_FALSE(client->AddPaiement("Espèces", "1"));
    ASSERT_FALSE(metier::SyncInfos());
    auto fresh = Current();
    ASSERT_EQ(fresh->Paiements.size(), 1u);
    // The amount typed as "1" is held in centimes, and the payment moves to the new client object.
    EXPECT_EQ(fresh->Paiements[0].Montant, 100);
    EXPECT_EQ(fresh->Panier->VenteID, client->Panier->VenteID);
    ASSERT_FALSE(metier::LoadPanier(fresh));
    EXPECT_EQ(fresh->Panier->Produits.size(), 1u);

    store->FailOn("GetClient", support::Error::New("verrou"));
    auto err = metier::SyncInfos();
    EXPECT_EQ(err.message(), "erreur lors de la mise à jour des informations client : 5 : verrou");
    // A failed sync leaves the current client object in place, with its payments and sale.
    EXPECT_EQ(Current(), fresh);
}

TEST_F(AttenteTest, ReloadStopsOnAReadFailure) {
    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_FALSE(Add("riz"));
    auto client = Current();
    store->FailOn("GetProduit", support::Error::New("verrou"));
    // The message starts with the code of the line that could not be read.
    EXPECT_EQ(metier::RedoPanier(client).message(), "riz : verrou");
}

}  // namespace
