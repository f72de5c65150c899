/*
 * Follows a paid basket into a ticket, then into a stored sale, an upload wake-up or an e-mail.
 * SetUp leaves a sale open for client 5; a test adds payments to the current client, NewTicket
 * builds the ticket from that sale and the session, and PostVente or PostEmailTicket takes it from
 * there. Session, store and wake-up channel are shared state, so the order of calls matters.
 * Amounts are whole cents.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/session.h"
#include "core/metier/ticket.h"
#include "sale_fixture.h"
#include "testsupport/log_capture.h"

namespace {

using metier_test::SaleTest;

class TicketTest : public SaleTest {
protected:
    void SetUp() override {
        SaleTest::SetUp();
        ASSERT_FALSE(metier::StartVente(5));
        ASSERT_FALSE(Add("riz", "2"));   // 2 x 0,90
        ASSERT_FALSE(Add("lait", "3"));  // 3 x 0,60
        // Empties the channel, so that a wake-up found later comes from the test itself.
        while (metier::SyncNowChan().TryRecv()) {
        }
    }

    // The session holds a pointer to a const Pdv, so a changed copy replaces it whole; fields not
    // set here keep their values.
    void SetPdv(const std::string& l1, const std::string& l2, bool regroupe = false) {
        auto pdv = *metier::GetSession().GetCurrentPdv();
        pdv.Ligne1 = l1;
        pdv.Ligne2 = l2;
        pdv.Regroupe = regroupe;
        metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
    }
};

TEST_F(TicketTest, ChangeFromThePayments) {
    auto c = Current();
    ASSERT_EQ(c->Panier->ParticipationTotale, 360);
    ASSERT_FALSE(c->AddPaiement("Carte Bancaire", "2"));
    // 200 + 159 = 359 is one cent short of the 360 due, so NewTicket refuses. The next cent brings
    // the change to exactly 0, which is allowed.
    ASSERT_FALSE(c->AddPaiement("Espèces", "1,59"));
    EXPECT_TRUE(metier::NewTicket(0).error().SameAs(metier::ErrRenduNegatif));
    ASSERT_FALSE(c->AddPaiement("Espèces", "0,01"));
    auto t = metier::NewTicket(2);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(t->Rendu, 0);
    EXPECT_EQ(t->PayCb, 200);
    EXPECT_EQ(t->PayEsp, 160);
    EXPECT_EQ(t->BudgetDate, 2);
    // The client's balance of 5000 less the 360 of this basket.
    EXPECT_EQ(t->BudgetRestant, 5000 - 360);
    // 200 + 160 + 500 = 860 paid, less 360 due, gives 500 of change.
    ASSERT_FALSE(c->AddPaiement("Espèces", "5"));
    t = metier::NewTicket(0);
    EXPECT_EQ(t->Rendu, 500);
    EXPECT_EQ(t->PdvLastTicket, 0);
    EXPECT_EQ(t->VenteID, c->Panier->VenteID);
    EXPECT_EQ(t->ClientInitiales, "DP");
    EXPECT_EQ(t->Hote, "MM");
}

TEST_F(TicketTest, AddressAndInitials) {
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "10"));
    struct Case {
        std::string l1, l2, adresse;
    } cases[] = {{"1 rue Haute", "Bât. B", "1 rue Haute Bât. B"},
                 {"", "Bât. B", "Bât. B"},
                 {"1 rue Haute", "", "1 rue Haute"},
                 {"", "", ""}};
    // The joining space appears only when both lines have text, so an empty line leaves no stray
    // blank at either end.
    for (const auto& c : cases) {
        SetPdv(c.l1, c.l2);
        EXPECT_EQ(metier::NewTicket(0)->PdvAdresse, c.adresse);
    }
    metier::User u = *metier::GetSession().GetCurrentUser();
    // É takes two bytes in UTF-8: initials must be cut by character, as the first byte alone would
    // be broken text. An empty first name simply adds nothing.
    u.Nom = "Émile";
    u.Prenom = "Éric";
    metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(u));
    EXPECT_EQ(metier::NewTicket(0)->Hote, "ÉÉ");
    u.Prenom = "";
    metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(u));
    EXPECT_EQ(metier::NewTicket(0)->Hote, "É");
}

TEST_F(TicketTest, TheTicketHoldsCopiesOfTheLines) {
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "10"));
    auto t = metier::NewTicket(0);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->Articles.size(), 2u);
    // The quantity changes before the clear, while the line can still be reached through the
    // basket. A ticket sharing the line would show 7 instead of 2.
    Current()->Panier->Produits[0]->Quantite = 7;
    Current()->Panier->Produits.clear();
    EXPECT_EQ(t->Articles[0]->Quantite, 2);
    EXPECT_EQ(t->Articles[0]->Nom, "Riz");
}

TEST_F(TicketTest, GroupsOnlyWhenThePointOfSaleAsks) {
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "10"));
    store->AddCategorie({1, "Épicerie", 0});
    EXPECT_FALSE(metier::NewTicket(0)->Groupes);
    SetPdv("", "", true);
    auto t = metier::NewTicket(0);
    ASSERT_TRUE(t->Groupes);
    ASSERT_EQ(t->Groupes->size(), 1u);  // every line sits in the fixture's one category
    EXPECT_EQ((*t->Groupes)[0].Lignes.size(), 2u);
    // A failed read of the categories costs the grouping and one log line.
    store->FailOn("GetCategories", support::Error::New("verrou"));
    testsupport::LogCapture log;
    EXPECT_FALSE(metier::NewTicket(0)->Groupes);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "ticket non regroupé par catégorie : verrou");
}

TEST_F(TicketTest, PostVenteStoresOnceAndWakesTheUploadOnce) {
    auto c = Current();
    ASSERT_FALSE(c->AddPaiement("Espèces", "10"));
    auto t = metier::NewTicket(0);
    ASSERT_TRUE(t);
    auto number = metier::PostVente(*t);
    ASSERT_TRUE(number) << number.error().message();
    EXPECT_EQ(*number, 1);
    EXPECT_EQ(metier::GetSession().GetCurrentPdv()->LastTicket, 1);
    EXPECT_FALSE(store->GetSale(t->VenteID));  // the unfinished sale went with it
    auto all = store->GetAllVentes(1);
    ASSERT_EQ(all->size(), 1u);
    const auto& v = (*all)[0];
    EXPECT_EQ(v.Total, 360);
    // The cash is stored as handed over, not net of change: 1000 received, 1000 - 360 = 640 given
    // back.
    EXPECT_EQ(v.MpEsp, 1000);
    EXPECT_EQ(v.Rendu, 640);
    EXPECT_EQ(v.FaitPar, 3);
    EXPECT_EQ(v.Caisse, std::stoll(metier::GetSession().GetCaisseNum()));
    EXPECT_EQ(v.TotalReel, 600 + 360);
    const auto sale = store->GetSale(v.ID);
    ASSERT_EQ(sale->lines.size(), 2u);
    EXPECT_EQ(sale->lines[0].ProduitID, 12);
    EXPECT_EQ(sale->lines[0].Quantite, 2);
    EXPECT_EQ(store->StoredClient(5, 1)->Solde, 5000 - 360);

    // A second sale right away: still one pending wake-up.
    ASSERT_FALSE(metier::RemoveClientAttente(c));
    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_FALSE(Add("riz"));
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "1"));
    // Numbering goes on from the first sale. value_or(0) turns a failure into a plain mismatch
    // with 2.
    EXPECT_EQ(metier::PostVente(*metier::NewTicket(0)).value_or(0), 2);
    // Two sales were stored since SetUp drained the channel, yet the first TryRecv takes the only
    // wake-up and the second finds none.
    EXPECT_TRUE(metier::SyncNowChan().TryRecv());
    EXPECT_FALSE(metier::SyncNowChan().TryRecv());
}

TEST_F(TicketTest, FailedStoreStoresNothing) {
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "10"));
    auto t = metier::NewTicket(0);
    store->FailOn("PostLocalVente", support::Error::New("disque plein"));
    auto number = metier::PostVente(*t);
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().message(), "disque plein");
    // After a failure the unfinished sale is still stored, no upload is woken and the ticket
    // number is not used up.
    EXPECT_TRUE(store->GetSale(t->VenteID));
    EXPECT_FALSE(metier::SyncNowChan().TryRecv());
    EXPECT_EQ(metier::GetSession().GetCurrentPdv()->LastTicket, 0);

    // The failure is lifted first, so that the refusal below comes from the empty list of articles
    // and not from the store.
    store->ClearFailures();
    ASSERT_FALSE(metier::GetSession().SetCaisseNum("4"));
    metier::Ticket empty = *t;
    empty.Articles.clear();
    EXPECT_TRUE(metier::PostVente(empty).error().SameAs(metier::ErrPanierNil));
}

TEST_F(TicketTest, EmailHandOver) {
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "10"));
    auto t = metier::NewTicket(0);
    ASSERT_FALSE(metier::PostEmailTicket(*t));
    EXPECT_EQ(store->EmailedTickets().size(), 1u);
    store->FailOn("PostEmailTicket", support::Error::New("500"));
    // The caller gets ErrPostTicket, not the store's own error.
    auto err = metier::PostEmailTicket(*t);
    EXPECT_TRUE(err.SameAs(metier::ErrPostTicket));
}

}  // namespace
