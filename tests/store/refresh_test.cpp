// The reference-data refresh against the central-server double.
#include <gtest/gtest.h>

#include "data/store/refresh.h"
#include "server_fixture.h"

namespace {

using storetest::ServerTest;
using testsupport::central::Fixture;

class RefreshTest : public ServerTest {
protected:
    void Refresh() {
        auto err = s->Exec(server.Token());
        ASSERT_FALSE(err) << err.message();
    }
    std::string RefreshError() {
        auto err = s->Exec(server.Token());
        EXPECT_TRUE(err);
        return err.message();
    }
    // A digest of what the reference tables and the sales hold.
    std::string State() {
        return Text(
            "SELECT (SELECT COUNT(*) FROM produit) || '/' || (SELECT COUNT(*) FROM code) || '/' || "
            "(SELECT COUNT(*) FROM stock) || '/' || (SELECT COUNT(*) FROM client) || '/' || "
            "(SELECT COUNT(*) FROM tarif) || '/' || (SELECT COUNT(*) FROM categories) || '/' || "
            "(SELECT COUNT(*) FROM utilisateur) || '/' || (SELECT COUNT(*) FROM pdv) || ' ventes ' || "
            "(SELECT COUNT(*) FROM vente) || ' compteurs ' || "
            "(SELECT group_concat(pv_id || ':' || last_ticket) FROM ticket_counter)");
    }
};

TEST_F(RefreshTest, FillsEveryTableAndTheReadsFindTheRows) {
    Refresh();
    EXPECT_EQ(State(), "300/600/900/40/80/12/2/1 ventes 0 compteurs 1:100");
    EXPECT_TRUE(server.HeaderErrors().empty());

    auto p = s->GetProduitByCode("p7", 1);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->ID, 7);
    auto c = s->GetClient(1001, 1);
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->Tarifs.size(), 2u);
    auto u = s->Authenticate("paul", "");
    ASSERT_TRUE(u) << u.error().message();
    EXPECT_EQ(u->Password, testsupport::central::MD5Hex("lune"));
    // The schema's indexes are there again once the rows are in.
    EXPECT_EQ(Text("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                   "LIKE 'idx_%' ORDER BY name)"),
              "idx_code_value,idx_stock_produit,idx_tarif_client,idx_vente_d_vid");

    // A second refresh replaces the rows rather than adding to them.
    server.Update([](Fixture& f) { f.produits.resize(10); });
    Refresh();
    EXPECT_EQ(Int("SELECT COUNT(*) FROM produit"), 10);
}

TEST_F(RefreshTest, ValuesAreStoredInTheDatabaseForms) {
    server.Update([](Fixture& f) {
        f.produits.resize(1);
        f.produits[0].PrixVente = 3;
        f.produits[0].Participation = 1.25;
        f.stocks = {{1, 1, 4, "2024-03-05", ""}, {2, 1, 4, " 2024-03-05", "05/03/2024"}};
    });
    // Keys in other letter cases, an unknown key holding nested values, a missing date.
    server.SetFault("GET /client", Fault::Body(R"([
        {"ID": 1, "Dated": "2025-01-31T23:00:00-05:00", "DernierPassage": {"Time": "0001-01-01T00:00:00Z", "Valid": false}},
        {"id": 2, "DERNIERPASSAGE": {"time": "2026-11-02T10:15:00+01:00", "valid": true}, "Solidaire": true,
         "Inconnu": {"a": [1, {"b": null}]}}
    ])"));
    Refresh();
    EXPECT_EQ(Text("SELECT p_prix_vente || ' ' || p_participation FROM produit"), "3.0 1.25");
    EXPECT_EQ(Text("SELECT s_dlc FROM stock WHERE s_id = 1"), "2024-03-05 00:00:00+00:00");
    EXPECT_EQ(Text("SELECT s_dluo FROM stock WHERE s_id = 1"), "NULL");
    EXPECT_EQ(Text("SELECT s_dlc FROM stock WHERE s_id = 2"), "NULL");
    EXPECT_EQ(Text("SELECT s_dluo FROM stock WHERE s_id = 2"), "NULL");
    EXPECT_EQ(Text("SELECT c_dated FROM client WHERE c_id = 1"), "2025-01-31 23:00:00-05:00");
    EXPECT_EQ(Text("SELECT c_datef FROM client WHERE c_id = 1"), "0001-01-01 00:00:00+00:00");
    EXPECT_EQ(Text("SELECT c_dernpass FROM client WHERE c_id = 1"), "NULL");
    EXPECT_EQ(Text("SELECT c_dernpass || ' ' || c_solidaire FROM client WHERE c_id = 2"),
              "2026-11-02 10:15:00+01:00 1");
}

TEST_F(RefreshTest, AFailedRefreshKeepsTheEarlierRowsSalesAndCounters) {
    Refresh();
    Exec(
        "INSERT INTO vente (v_pdv, v_client, v_ticket, v_date) VALUES (1, 1001, 150, '2026-12-01 10:00:00+01:00');"
        "UPDATE ticket_counter SET last_ticket = 150 WHERE pv_id = 1;");
    const std::string before = State();

    struct Case {
        std::string route;
        Fault fault;
        std::string want;  // the error's beginning
    };
    const std::vector<Case> cases = {
        {"GET /stock", Fault::Status(500), "erreur de récupération des données depuis /stock : erreur API, code: 500"},
        {"GET /produit", Fault::Drop(),
         "erreur de récupération des données depuis /produit : erreur lecture réponse API: "},
        {"GET /pdv", Fault::Body(R"([{"ID":1}])"),
         "erreur d'insertion pour /pdv : in InsertPdv when decode JSON: json: cannot unmarshal array into value of "
         "type "
         "Pdv"},
        {"GET /codes", Fault::Body(R"([{"Value":"a","ProduitID":"un"}])"),
         "erreur d'insertion pour /codes : in InsertCodes when decode JSON: json: cannot unmarshal string into field "
         "[0].ProduitID of type int64"},
        {"GET /tarif", Fault::Body(R"([{"ID":1},)"),
         "erreur d'insertion pour /tarif : in InsertTarifs when decode JSON: json: "},
        // A percentage of a real price outside 0 to 100 fails the whole answer.
        {"GET /tarif", Fault::Body(R"([{"ID":1,"Reduc":30},{"ID":2,"Reduc":1000000000000}])"),
         "erreur d'insertion pour /tarif : in InsertTarifs when decode JSON: [1].Reduc : pourcentage hors limites"},
        {"GET /tarif", Fault::Body(R"([{"ID":1,"Reduc":-5}])"),
         "erreur d'insertion pour /tarif : in InsertTarifs when decode JSON: [0].Reduc : pourcentage hors limites"},
        {"GET /client", Fault::Body(R"([{"ID":1,"Nom":"a","TauxSolidaire":101}])"),
         "erreur d'insertion pour /client : in InsertClients when decode JSON: [0].TauxSolidaire : pourcentage "
         "hors limites"},
        {"GET /produit", Fault::Body(R"([{"ID":5,"Nom":"a"},{"ID":6},{"id":5,"Nom":"b"}])"),
         "erreur d'insertion pour /produit : in InsertProduits when exec query for p.ID 5: "},
        {"GET /categories", Fault::Body(R"([{"ID":2},{"ID":2}])"),
         "erreur d'insertion pour /categories : in InsertCategories when exec query for c.ID 2: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        server.ClearFaults();
        server.SetFault(c.route, c.fault);
        const std::string err = RefreshError();
        EXPECT_TRUE(err.starts_with(c.want)) << err;
        EXPECT_EQ(State(), before);
    }
    // The counter is never lowered by a later successful refresh either.
    server.ClearFaults();
    Refresh();
    EXPECT_EQ(Int("SELECT last_ticket FROM ticket_counter WHERE pv_id = 1"), 150);
}

TEST_F(RefreshTest, DuplicateClientsKeepTheLaterOne) {
    // Keys in other letter cases, an unknown key holding nested values, a missing date.
    server.SetFault("GET /client", Fault::Body(R"([{"ID":9,"Nom":"Avant"},{"ID":9,"Nom":"Après"}])"));
    Refresh();
    EXPECT_EQ(Text("SELECT group_concat(c_nom) FROM client"), "Après");
}

TEST_F(RefreshTest, EmptyArraysGiveEmptyTables) {
    for (std::string_view ep : testsupport::central::kReferenceEndpoints) {
        if (ep != "/pdv") {
            server.SetFault("GET " + std::string(ep), Fault::Body(ep == "/user" ? "null" : "[]"));
        }
    }
    Refresh();
    EXPECT_EQ(State(), "0/0/0/0/0/0/0/1 ventes 0 compteurs 1:100");
}

TEST_F(RefreshTest, CounterMerge) {
    struct Case {
        const char* name;
        const char* setup;
        const char* want;
    };
    const Case cases[] = {
        {"local ahead of the server",
         "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (3, 0, 100);"
         "INSERT INTO ticket_counter VALUES (3, 120);",
         "3:120"},
        {"server ahead",
         "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (3, 0, 130);"
         "INSERT INTO ticket_counter VALUES (3, 120);",
         "3:130"},
        {"new point of sale", "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (7, 0, 12);", "7:12"},
        {"new point of sale without number", "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (7, 0, NULL);",
         "7:0"},
        {"counter of a point of sale gone", "INSERT INTO ticket_counter VALUES (4, 55);", "4:55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM pdv; DELETE FROM ticket_counter;");
        Exec(c.setup);
        auto lease = s->DB()->Acquire();
        ASSERT_TRUE(lease);
        ASSERT_FALSE(store::mergeTicketCounter(**lease));
        EXPECT_EQ(Text("SELECT group_concat(pv_id || ':' || last_ticket) FROM ticket_counter"), c.want);
    }
}

TEST(ParseDateNullable, OnlyAnExactDayReads) {
    EXPECT_FALSE(store::parseDateNullable(""));
    EXPECT_FALSE(store::parseDateNullable("   "));
    EXPECT_FALSE(store::parseDateNullable(" 2024-03-05"));
    EXPECT_FALSE(store::parseDateNullable("05/03/2024"));
    EXPECT_FALSE(store::parseDateNullable("2024-02-30"));
    auto d = store::parseDateNullable("2024-03-05");
    ASSERT_TRUE(d);
    EXPECT_EQ(support::FormatDB(*d), "2024-03-05 00:00:00+00:00");
}

}  // namespace
