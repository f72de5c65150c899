/*
 * Checks how a typed client code becomes an open sale: the text is parsed to an id, the client is
 * read from the store and checked against its access dates, and StartVente makes it the current
 * client with a basket. The SaleTest cases share the fixture's store, session, waiting list and a
 * clock fixed at 15 March 2026, so the order of statements within a test matters. The last two
 * tests cover the e-mail address, first on a ticket, then on the client record.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/tension.h"
#include "sale_fixture.h"

namespace {

using metier_test::SaleTest;

// A text that passes the EAN-13 check loses its last digit; one that fails is read whole. For
// 4006381333931 the first twelve digits, weighted 1 and 3 in turn, sum to 89, so the check digit
// must be 1 and the id is 400638133393. Ending in 2, the check fails and all thirteen digits form
// the id.
TEST(ClientText, EAN13AndPlainNumbers) {
    struct Case {
        std::string text;
        int64_t id;
    } cases[] = {
        {"4006381333931", 400638133393},   // valid EAN-13: check digit dropped
        {"4006381333932", 4006381333932},  // wrong check digit: read whole
        {"  4006381333931\t\n", 400638133393},
        {"012345678905", 1234567890},  // 12 digits read with a leading 0, check digit valid
        {"012345678906", 12345678906},
        {"000000000000", 0},  // twelve zeros pass the check
        {"42", 42},
        {"+42", 42},
        {"00042", 42},
    };
    for (const auto& c : cases) {
        auto id = metier::ClientTextToID(c.text);
        ASSERT_TRUE(id) << c.text << ": " << id.error().message();
        EXPECT_EQ(*id, c.id) << c.text;
    }
    EXPECT_TRUE(metier::ean13validate("4006381333931"));
    EXPECT_FALSE(metier::ean13validate("400638133393"));
    // Thirteen characters are not enough: a sign in the first place is refused.
    EXPECT_FALSE(metier::ean13validate("-006381333931"));
}

TEST(ClientText, NotANumber) {
    auto id = metier::ClientTextToID("abc");
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message(), "abc : le code client doit être numérique");
    EXPECT_TRUE(id.error().Is(metier::ErrCodeNotANumber));
    // Twenty digits overflow int64_t, which holds nineteen at most; this gives the same error as
    // letters or blank text, not a wrapped id.
    for (const std::string bad : {"", "   ", "12a", "1 2", "99999999999999999999"}) {
        EXPECT_TRUE(metier::ClientTextToID(bad).error().Is(metier::ErrCodeNotANumber)) << bad;
    }
}

// The clock stands at 10:00 while Mars(15) is midnight, so an end date of the 15th passes only if
// days are compared, not instants.
TEST_F(SaleTest, AccessWindowBoundsAreInclusive) {
    EXPECT_FALSE(metier::ValidateAccess(Mars(15), Mars(15)));
    EXPECT_FALSE(metier::ValidateAccess(Mars(1), Mars(15)));
    EXPECT_TRUE(metier::ValidateAccess(Mars(16), Mars(31)).SameAs(metier::ErrDateAccesFuture));
    EXPECT_TRUE(metier::ValidateAccess(Mars(1), Mars(14)).SameAs(metier::ErrDateAccesPassee));
}

TEST_F(SaleTest, GetClientWrapsTheStoreAndMarksSolidarity) {
    auto missing = metier::GetClient(99);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "99 : code client non reconnu");
    EXPECT_TRUE(missing.error().Is(metier::ErrNoClient));

    // The stored organization is masked on reading: "Secours" comes back as "*SOLIDAIRE*". The
    // basket arrives empty with sale id 0, because opening a sale is left to StartVente.
    auto solidaire = Client(6);
    solidaire.Solidaire = true;
    solidaire.Organization = "Secours";
    store->AddClient(solidaire);
    auto c = metier::GetClient(6);
    ASSERT_TRUE(c);
    EXPECT_EQ((*c)->Organization, "*SOLIDAIRE*");
    EXPECT_TRUE((*c)->Panier->Produits.empty());
    EXPECT_EQ((*c)->Panier->VenteID, 0);

    auto ended = Client(7);
    ended.Datef = Mars(14);
    store->AddClient(ended);
    EXPECT_TRUE(metier::GetClient(7).error().Is(metier::ErrDateAccesPassee));

    // The lookup depends on the session's point of sale, so even client 5, which other tests open,
    // gives an error without one.
    metier::GetSession().SetCurrentPdv(nullptr);
    EXPECT_TRUE(metier::GetClient(5).error());
}

TEST_F(SaleTest, StartVenteOpensAnUnfinishedSaleOrResumesTheParkedOne) {
    ASSERT_FALSE(metier::StartVente(5));
    auto c = Current();
    ASSERT_TRUE(c);
    const int64_t venteID = c->Panier->VenteID;
    ASSERT_GT(venteID, 0);
    ASSERT_TRUE(store->GetSale(venteID));
    ASSERT_FALSE(Add("riz"));
    // Parking also clears the current client, so the next StartVente has to find the basket
    // through the waiting list.
    ASSERT_FALSE(metier::AddClientAttente(c));
    EXPECT_FALSE(Current());

    ASSERT_FALSE(metier::StartVente(5));
    auto back = Current();
    ASSERT_TRUE(back);
    EXPECT_NE(back, c);                  // read again
    EXPECT_EQ(back->Panier, c->Panier);  // with the parked basket
    // Two StartVente calls, one creation: resuming reuses the parked sale. The entry also stays in
    // the waiting list while its client is current.
    EXPECT_EQ(store->CallCount("CreateTempVente"), 1);
    EXPECT_EQ(metier::ClientsEnAttente.size(), 1u);
}

TEST_F(SaleTest, StartVenteFailures) {
    store->FailOn("CreateTempVente", support::Error::New("base verrouillée"));
    EXPECT_EQ(metier::StartVente(5).message(), "base verrouillée");
    EXPECT_FALSE(Current());
    store->ClearFailures();

    // A parked client whose access ended since it was parked.
    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_FALSE(metier::AddClientAttente(Current()));
    // Adding the same id replaces the stored record, now ending the day before the fixed today.
    // Resuming checks the record as read again, so the dates of the parked copy do not let the
    // client in.
    auto ended = Client(5);
    ended.Datef = Mars(14);
    store->AddClient(ended);
    EXPECT_TRUE(metier::StartVente(5).Is(metier::ErrDateAccesPassee));
    EXPECT_FALSE(Current());
    EXPECT_EQ(metier::ClientsEnAttente.size(), 1u);
    // With one entry parked, index 0 is valid; 1 and -1 lie just outside on either side.
    EXPECT_TRUE(metier::GetClientEnAttenteByIndex(1).error().SameAs(metier::ErrNoClient));
    EXPECT_TRUE(metier::GetClientEnAttenteByIndex(-1).error().SameAs(metier::ErrNoClient));
}

// The limit is inclusive: 100 against a balance of 100 is within budget, 101 is over. Each call
// recomputes the flag, so lowering the total to 50 clears it.
TEST_F(SaleTest, BudgetGoesOverAndBack) {
    metier::Client c = Client(5);
    c.Solde = 100;
    c.Panier->ParticipationTotale = 100;
    c.CheckBudget();
    EXPECT_FALSE(c.BudgetDepasse);
    c.Panier->ParticipationTotale = 101;
    c.CheckBudget();
    EXPECT_TRUE(c.BudgetDepasse);
    c.Panier->ParticipationTotale = 50;
    c.CheckBudget();
    EXPECT_FALSE(c.BudgetDepasse);
}

TEST(Email, ValidationKeepsTheTrimmedSingleAddress) {
    struct Case {
        std::string text;
        std::string kept;  // empty: refused
    } cases[] = {
        {"paul@example.org", "paul@example.org"},
        {"  paul@example.org \n", "paul@example.org"},
        {"paul@example.org, eve@example.org", ""},
        {"paul@example.org;eve@example.org", ""},
        {"paul@example.org eve@example.org", ""},
        {"paul@exa\nmple.org", ""},
        {"paul@example.org\r\nBcc: eve@example.org", ""},
        {"paul", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        metier::Ticket t;
        // A value set beforehand shows that a refusal leaves the ticket's address untouched,
        // rather than emptying it.
        t.ClientEmail = "before@example.org";
        auto err = metier::ValidateEmail(c.text, t);
        if (c.kept.empty()) {
            EXPECT_TRUE(err.SameAs(metier::ErrInvalidEmail)) << c.text;
            EXPECT_EQ(t.ClientEmail, "before@example.org") << c.text;
        } else {
            EXPECT_FALSE(err) << c.text << ": " << err.message();
            EXPECT_EQ(t.ClientEmail, c.kept) << c.text;
        }
    }
}

TEST_F(SaleTest, UpdateEmailServerFirstThenLocal) {
    metier::GetSession().SetToken("tok");
    ASSERT_FALSE(metier::UpdateEmailClient(5, " paul@example.org "));
    EXPECT_EQ(store->StoredClient(5, 1)->Email, "paul@example.org");

    // A server failure stops the update before the local write, so the address stored by the first
    // call remains.
    store->FailOn("PutClientEmail", support::Error::New("500"));
    auto err = metier::UpdateEmailClient(5, "autre@example.org");
    EXPECT_TRUE(err.SameAs(metier::ErrUpdateEmail));
    EXPECT_EQ(store->StoredClient(5, 1)->Email, "paul@example.org");
    store->ClearFailures();
    // Here the server accepts and the local write fails; the caller gets the same ErrUpdateEmail
    // for both.
    store->FailOn("UpdateEmailClient", support::Error::New("disque"));
    EXPECT_TRUE(metier::UpdateEmailClient(5, "autre@example.org").SameAs(metier::ErrUpdateEmail));
}

}  // namespace
