/*
 * Takes the store's sales from open basket to numbered ticket, checking results through store
 * calls and through direct SQL on the same tables. A sale whose v_ticket is NULL is an unfinished
 * basket; PostLocalVente writes a finished sale, takes the next number from ticket_counter, lowers
 * the client's balance and removes the basket whose id it is given. The fixture seeds counters and
 * clients first, so expected numbers and balances start from those rows. An Error converts to true
 * on failure, hence ASSERT_FALSE for calls that must succeed, while a Result converts to true on
 * success.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

namespace {

using metier::VenteD;
using storetest::LogCapture;
using storetest::StoreTest;
using support::Civil;
using support::Error;
using support::Time;

class VentesTest : public StoreTest {
protected:
    // The base SetUp has to run first, since Exec needs the store it prepares. Point of sale 1
    // starts at ticket 40, so its first finished sale gets 41. The two clients differ only in name
    // and last visit: NULL for client 1, a date far ahead for client 2, which lets one test cover
    // both the filled-in and the untouched case.
    void SetUp() override {
        StoreTest::SetUp();
        Exec(R"sql(
INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (1, 0, 40), (2, 0, 0);
INSERT INTO ticket_counter VALUES (1, 40), (2, 0);
INSERT INTO client (c_id, c_nom, c_solidaire, c_pdv, c_solde, c_dernpass) VALUES
    (1, 'Durand', 0, 1, 5000, NULL),
    (2, 'Martin', 0, 1, 5000, '2099-01-01 00:00:00+00:00');
)sql");
    }

    metier::Client Client(int64_t id, int64_t pdv) {
        metier::Client c;
        c.ID = id;
        c.PdvID = pdv;
        return c;
    }

    // Both discounts are optional and independent, so a line can carry an amount, a percentage,
    // both or neither. The product code is derived from the id, for example 101 gives "c101".
    static VenteD Line(int64_t vid, int64_t produit, int64_t qte, std::optional<int64_t> remise = {},
                       std::optional<int64_t> pourcent = {}) {
        VenteD l;
        l.Vid = vid;
        l.ProduitID = produit;
        l.CodeProduit = "c" + std::to_string(produit);
        l.Quantite = qte;
        l.Prix = 250;
        l.Participation = 120;
        l.RemiseMontant = remise;
        l.RemisePourcent = pourcent;
        l.PartPourcent = 30;
        return l;
    }

    // The amounts are tied together so that a swapped column shows up: a total of 700 gives 730 in
    // cash, 30 in change and a real total of 1400. The default date carries a +02:00 offset, which
    // must survive storage.
    static vente::Model Sale(int64_t client, int64_t total,
                             Time date = Time::FromCivil({2026, 5, 4, 10, 30, 0, 0}, 7200)) {
        vente::Model v;
        v.PdvID = 1;
        v.ClientID = client;
        v.Date = date;
        v.Total = total;
        v.Rendu = 30;
        v.Caisse = 2;
        v.FaitPar = 3;
        v.MpEsp = total + 30;
        v.MpR4 = 1;
        v.TotalReel = total * 2;
        return v;
    }

    // An unfinished sale with the given lines; gives its id.
    int64_t OpenSale(int64_t client, int nLines) {
        auto id = s->CreateTempVente(Client(client, 1));
        EXPECT_TRUE(id);
        for (int i = 0; i < nLines; ++i) {
            EXPECT_TRUE(s->CreateTempVenteD(Line(*id, 100 + i, 1 + i, 90, 25)));
        }
        return *id;
    }
};

TEST_F(VentesTest, UnfinishedSaleFollowsTheBasket) {
    const int64_t vid = OpenSale(1, 0);
    // quote() turns an SQL NULL into the text NULL; without it the whole concatenation would be
    // NULL.
    EXPECT_EQ(Text("SELECT quote(v_ticket) || '|' || v_pdv || '|' || v_client FROM vente"), "NULL|1|1");
    const std::string stamp = Text("SELECT v_date FROM vente");
    EXPECT_EQ(stamp.size(), 19u) << stamp;  // SQLite's own YYYY-MM-DD HH:MM:SS, in UTC

    auto l1 = s->CreateTempVenteD(Line(vid, 100, 2));
    auto l2 = s->CreateTempVenteD(Line(vid, 101, 1, 90, 25));
    ASSERT_TRUE(l1 && l2);
    EXPECT_EQ(*l2, *l1 + 1);

    // The replacement line names another product on purpose: the update must take the code,
    // quantity and discounts but leave vd_produit at 100. Leaving out the percentage must also
    // clear any stored one.
    VenteD changed = Line(vid, 999, 7, 50);
    changed.ID = *l1;
    changed.CodeProduit = "neuf";
    ASSERT_FALSE(s->UpdateTempVenteD(changed));
    changed.Vid = vid + 1;  // not this sale's line: nothing changes
    changed.Quantite = 8;
    ASSERT_FALSE(s->UpdateTempVenteD(changed));
    ASSERT_FALSE(s->UpdateQuantiteVenteD(3, *l2));
    // Both discounts are written together, so passing no amount erases the earlier 90 while the
    // percentage goes from 25 to 10.
    ASSERT_FALSE(s->UpdateRemiseVenteD(std::nullopt, 10, *l2));

    auto lines = s->GetVentesD(vid);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    const VenteD& a = (*lines)[0];
    EXPECT_EQ(a.ID, *l1);
    EXPECT_EQ(a.Vid, vid);
    EXPECT_EQ(a.ProduitID, 100);  // the product is not rewritten
    EXPECT_EQ(a.CodeProduit, "neuf");
    EXPECT_EQ(a.Quantite, 7);
    EXPECT_EQ(a.Prix, 250);
    EXPECT_EQ(a.Participation, 120);
    EXPECT_EQ(a.RemiseMontant, std::optional<int64_t>(50));
    EXPECT_FALSE(a.RemisePourcent.has_value());
    EXPECT_EQ(a.PartPourcent, 30);
    const VenteD& b = (*lines)[1];
    EXPECT_EQ(b.Quantite, 3);
    EXPECT_FALSE(b.RemiseMontant.has_value());
    EXPECT_EQ(b.RemisePourcent, std::optional<int64_t>(10));

    ASSERT_FALSE(s->DeleteVenteD(vid + 1, *l1));  // line of another sale: nothing
    EXPECT_EQ(s->GetVentesD(vid)->size(), 2u);
    ASSERT_FALSE(s->DeleteVenteD(vid, *l1));
    EXPECT_EQ(s->GetVentesD(vid)->size(), 1u);

    auto open = s->GetVentesEnCours(1);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].ID, vid);
    EXPECT_EQ((*open)[0].ClientID, 1);
    // The stored stamp has no zone. Reading it back must treat it as UTC, so formatting adds
    // +00:00 and shifts no hours.
    EXPECT_EQ(support::FormatDB((*open)[0].Date), stamp + "+00:00");
    EXPECT_EQ((*open)[0].Ticket, 0);
    EXPECT_TRUE(s->GetVentesEnCours(2)->empty());

    ASSERT_FALSE(s->DeleteVente(vid));
    // Neither count can be negative, so a sum of 0 proves that both tables are empty. One line was
    // still left in the basket, so deleting the sale has to remove its lines too.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente") + Int("SELECT COUNT(*) FROM vente_d"), 0);
}

// Four sales cover the conditions for cleaning: only the one that is unfinished, has no lines and
// belongs to point of sale 1 may go. Each of the other three fails exactly one of these
// conditions.
TEST_F(VentesTest, CleanKeepsFinishedSalesAndSalesWithLines) {
    const int64_t empty = OpenSale(1, 0);
    const int64_t withLine = OpenSale(1, 1);
    const int64_t otherPdv = *s->CreateTempVente(Client(1, 2));
    ASSERT_TRUE(s->PostLocalVente(Sale(1, 100), {}, 0));  // finished, no lines
    ASSERT_FALSE(s->CleanVentesEnCours(1));
    EXPECT_EQ(Text("SELECT group_concat(v_id) FROM vente WHERE v_ticket IS NULL"),
              std::to_string(withLine) + "," + std::to_string(otherPdv));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 1);
    EXPECT_NE(empty, withLine);
}

TEST_F(VentesTest, PostLocalVenteNumbersStoresAndClosesTheBasket) {
    const int64_t temp = OpenSale(1, 2);
    std::vector<VenteD> lines = *s->GetVentesD(temp);
    // The basket id is passed separately from the lines: the lines are stored again under a new
    // finished sale, and the id only says which unfinished sale to remove.
    auto ticket = s->PostLocalVente(Sale(1, 700), lines, temp);
    ASSERT_TRUE(ticket) << ticket.error().message();
    EXPECT_EQ(*ticket, 41);
    EXPECT_EQ(Int("SELECT last_ticket FROM ticket_counter WHERE pv_id = 1"), 41);

    // The unfinished sale and its lines are gone with the same commit.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente WHERE v_ticket IS NULL"), 0);
    EXPECT_TRUE(s->GetVentesD(temp)->empty());

    // The whole row is compared as one string. The cheque column is 0 because Sale leaves it
    // unset, and the date keeps its own +02:00 offset instead of being turned into UTC.
    EXPECT_EQ(Text("SELECT v_pdv || '|' || v_client || '|' || v_date || '|' || v_total || '|' || v_rendu || '|' || "
                   "v_caisse || '|' || v_faitpar || '|' || v_ticket || '|' || v_mp_esp || '|' || v_mp_chq || '|' || "
                   "v_mp_r4 || '|' || v_total_reel FROM vente"),
              "1|1|2026-05-04 10:30:00+02:00|700|30|2|3|41|730|0|1|1400");
    // This query relies on the basket being gone already: the finished sale is then the only row
    // in vente.
    const int64_t vid = Int("SELECT v_id FROM vente");
    auto stored = s->GetVentesD(vid);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[1].ProduitID, 101);
    EXPECT_EQ((*stored)[1].CodeProduit, "c101");
    EXPECT_EQ((*stored)[1].Quantite, 2);
    EXPECT_EQ((*stored)[1].RemiseMontant, std::optional<int64_t>(90));
    EXPECT_FALSE((*stored)[1].RemisePourcent.has_value());  // not kept for a finished sale

    // The balance drops by the total; a missing last visit takes the sale's date.
    EXPECT_EQ(Text("SELECT c_solde || '|' || c_dernpass FROM client WHERE c_id = 1"), "4300|2026-05-04 10:30:00+02:00");

    // A basket id of 0 stands for a sale without an open basket. Client 2 already has a last
    // visit, so only the balance changes, from 5000 to 4950.
    auto next = s->PostLocalVente(Sale(2, 50), {Line(0, 5, 1)}, 0);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, 42);
    EXPECT_EQ(Text("SELECT c_solde || '|' || c_dernpass FROM client WHERE c_id = 2"), "4950|2099-01-01 00:00:00+00:00");

    // A client row that no longer exists is no failure.
    EXPECT_EQ(*s->PostLocalVente(Sale(77, 50), {}, 0), 43);
}

TEST_F(VentesTest, FailedStoringKeepsEverythingAndGivesTheNumberBack) {
    const int64_t temp = OpenSale(1, 2);
    // The trigger rejects only product 666, which is appended after two valid lines. The failure
    // thus comes from the line inserts, and everything written for the sale must be undone with
    // it.
    Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON vente_d WHEN NEW.vd_produit = 666 "
        "BEGIN SELECT RAISE(ABORT, 'ligne refusée'); END");
    std::vector<VenteD> lines = *s->GetVentesD(temp);
    lines.push_back(Line(temp, 666, 1));

    auto failed = s->PostLocalVente(Sale(1, 700), lines, temp);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().Is(store::ErrInsertVenteD));
    EXPECT_EQ(failed.error().message(), "erreur lors de l'insertion du détail de la vente : ligne refusée");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 0);
    // The counter is back at 40 because taking the number belongs to the same transaction as the
    // inserts. A number kept after a failure would leave a gap in the tickets.
    EXPECT_EQ(Int("SELECT last_ticket FROM ticket_counter WHERE pv_id = 1"), 40);
    EXPECT_EQ(Int("SELECT c_solde FROM client WHERE c_id = 1"), 5000);
    EXPECT_EQ(Text("SELECT quote(c_dernpass) FROM client WHERE c_id = 1"), "NULL");
    EXPECT_EQ(s->GetVentesD(temp)->size(), 2u);  // the basket is still open and whole

    lines.pop_back();
    auto ticket = s->PostLocalVente(Sale(1, 700), lines, temp);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(*ticket, 41);  // the number the failed storing would have had

    // A point of sale without a counter row cannot store sales.
    vente::Model orphan = Sale(1, 10);
    orphan.PdvID = 9;
    auto noCounter = s->PostLocalVente(orphan, {Line(0, 5, 1)}, 0);
    ASSERT_FALSE(noCounter);
    EXPECT_TRUE(noCounter.error().Is(store::ErrGetLastTicket));
    // The error must answer to both the store's own identity and the underlying missing-row cause,
    // so callers can test for either.
    EXPECT_TRUE(noCounter.error().Is(store::sql::ErrNoRows));
    EXPECT_EQ(noCounter.error().message(),
              "erreur de récupération du dernier numéro de ticket : sql: no rows in result set");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente WHERE v_pdv = 9"), 0);
}

TEST_F(VentesTest, OnlyAnUnfinishedSaleIsClosedWithTheStoredOne) {
    ASSERT_EQ(*s->PostLocalVente(Sale(1, 10), {Line(0, 5, 1)}, 0), 41);
    const int64_t finished = Int("SELECT v_id FROM vente");
    // A wrong id that names a finished sale deletes nothing.
    ASSERT_EQ(*s->PostLocalVente(Sale(1, 10), {Line(0, 6, 1)}, finished), 42);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 2);
    // The row count alone would not notice lost lines, so the finished sale's single line is
    // checked as well.
    EXPECT_EQ(s->GetVentesD(finished)->size(), 1u);
    // An unfinished sale that is already gone is no failure.
    ASSERT_EQ(*s->PostLocalVente(Sale(1, 10), {}, 12345), 43);
}

TEST_F(VentesTest, CountAndListFinishedSales) {
    OpenSale(1, 1);
    // The date has microseconds and a negative offset, the parts most easily lost on the way
    // through text. It must come back as the same instant and also print with -03:00.
    ASSERT_TRUE(s->PostLocalVente(Sale(1, 100, Time::FromCivil({2026, 5, 4, 10, 30, 0, 123456}, -3 * 3600)), {}, 0));
    ASSERT_TRUE(s->PostLocalVente(Sale(2, 200), {}, 0));
    vente::Model other = Sale(1, 300);
    // This sale draws on the counter of point of sale 2 and must not show up in the count or the
    // list of point of sale 1.
    other.PdvID = 2;
    ASSERT_TRUE(s->PostLocalVente(other, {}, 0));

    EXPECT_EQ(*s->CountVentes(1), 2);
    EXPECT_EQ(*s->CountVentes(2), 1);
    EXPECT_EQ(*s->CountVentes(3), 0);
    auto all = s->GetAllVentes(1);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    const vente::Model& first = (*all)[0];
    EXPECT_EQ(first.Ticket, 41);
    EXPECT_EQ(first.ClientID, 1);
    EXPECT_EQ(first.Total, 100);
    EXPECT_EQ(first.PdvID, 1);
    EXPECT_EQ(first.TotalReel, 200);
    EXPECT_EQ(first.Date, Time::FromCivil({2026, 5, 4, 10, 30, 0, 123456}, -3 * 3600));
    EXPECT_EQ(support::FormatDB(first.Date), "2026-05-04 10:30:00.123456-03:00");
    // The sale was stored with 30 in change, so the 0 here is just the field's default. Callers of
    // GetAllVentes cannot rely on fields the list does not load.
    EXPECT_EQ(first.Rendu, 0);  // not selected
    EXPECT_EQ((*all)[1].Ticket, 42);
}

// Read calls return a fixed error, compared with SameAs, and put the cause in the log. Creating
// and deleting a sale instead carry the cause in the returned message.
TEST_F(VentesTest, ReadFailuresLogTheirCauseAndGiveTheFixedError) {
    OpenSale(1, 1);
    Exec("UPDATE vente SET v_date = '2026-05'");  // a short, malformed date
    LogCapture log;
    EXPECT_TRUE(s->GetVentesEnCours(1).error().SameAs(store::ErrGetVentes));
    ASSERT_EQ(log.Lines().size(), 1u);
    // rfind with position 0 returns 0 only if the line starts with this text, so the wording of
    // the parse error after it stays open.
    EXPECT_EQ(log.Lines()[0].rfind("erreur de récupération des ventes sql: Scan error on column index 2, name "
                                   "\"v_date\": ",
                                   0),
              0u)
        << log.Lines()[0];

    // The tables are dropped one at a time: with vente still there, the next two failures can only
    // come from the missing vente_d.
    Exec("DROP TABLE vente_d");
    EXPECT_TRUE(s->GetVentesD(1).error().SameAs(store::ErrGetVentesD));
    EXPECT_TRUE(s->CleanVentesEnCours(1).SameAs(store::ErrCleanVente));
    Exec("DROP TABLE vente");
    EXPECT_TRUE(s->CountVentes(1).error().SameAs(store::ErrCountVentes));
    EXPECT_TRUE(s->GetAllVentes(1).error().SameAs(store::ErrGetVentes));
    EXPECT_EQ(log.Lines().back(), "erreur de récupération des ventes no such table: vente");
    EXPECT_TRUE(s->CreateTempVente(Client(1, 1)).error().Is(store::ErrTempoVente));
    EXPECT_EQ(s->CreateTempVente(Client(1, 1)).error().message(),
              "erreur lors de la création de la vente temporaire : no such table: vente");

    const Error del = s->DeleteVente(1);
    EXPECT_EQ(del.message(), "erreur lors de la suppression de la vente: no such table: vente");
}

TEST_F(VentesTest, SalesFromSeveralTasksGetDistinctConsecutiveNumbers) {
    constexpr int kTasks = 4;
    constexpr int kEach = 15;
    // The outer vector gets its full size before any thread starts and each thread appends only to
    // its own entry, so no lock is needed.
    std::vector<std::vector<int64_t>> tickets(kTasks);
    std::atomic<int> failures{0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto temp = s->CreateTempVente(Client(1, 1));
                auto line = temp ? s->CreateTempVenteD(Line(*temp, 100, 1)) : support::Result<int64_t>(0);
                // If the basket could not be created, the ticket becomes a failure while the line
                // gets a harmless 0, so the round counts as one failure. Failures are counted here
                // and asserted after the joins.
                auto ticket = temp ? s->PostLocalVente(Sale(1, 1), {Line(0, 100, 1)}, *temp)
                                   : support::Result<int64_t>(support::Fail(temp.error()));
                (void)s->CountVentes(1);
                if (!line || !ticket) {
                    ++failures;
                } else {
                    tickets[t].push_back(*ticket);
                }
            }
        });
    }
    for (auto& t : tasks) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    std::set<int64_t> all;
    for (const auto& v : tickets) {
        all.insert(v.begin(), v.end());
    }
    // Sixty distinct numbers with 41 as the lowest and 100 as the highest leave no room for a gap.
    // Each sale costs 1, so the balance must end at 4940; a lost update would leave it higher.
    ASSERT_EQ(all.size(), static_cast<size_t>(kTasks * kEach));
    EXPECT_EQ(*all.begin(), 41);
    EXPECT_EQ(*all.rbegin(), 40 + kTasks * kEach);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente WHERE v_ticket IS NULL"), 0);
    EXPECT_EQ(Int("SELECT c_solde FROM client WHERE c_id = 1"), 5000 - kTasks * kEach);
}

}  // namespace
