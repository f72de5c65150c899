// The reference-data refresh against the central-server double.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>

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
    // Every row of the reference tables, each table's rows in order.
    std::string Dump() {
        std::string out;
        for (const char* table :
             {"pdv", "utilisateur", "categories", "produit", "code", "stock", "client", "tarif", "ticket_counter"}) {
            const std::string row = Text(
                std::string("SELECT group_concat('quote(' || name || ')', ' || ''|'' || ') FROM pragma_table_info('") +
                table + "')");
            out +=
                std::string(table) + ":\n" +
                Text("SELECT group_concat(r, char(10)) FROM (SELECT " + row + " AS r FROM " + table + " ORDER BY 1)") +
                "\n";
        }
        return out;
    }
    // The files under the data folder, the database's own included.
    std::set<std::string> Files() {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            out.insert(e.path().lexically_relative(dir.path()).string());
        }
        return out;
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

// The refresh takes the writers' turn only once every answer is in: a sale, a
// scan and an upload's deletions made while an answer is still on its way are
// stored at once, and the refresh then replaces the rows around them.
TEST_F(RefreshTest, WritesDuringTheDownloadsAreStoredAtOnce) {
    using namespace std::chrono_literals;
    Refresh();
    vente::Model sale;
    sale.PdvID = 1;
    sale.ClientID = 1001;
    sale.Date = support::Time::FromCivil({2026, 12, 17, 14, 3, 22, 0}, 3600);
    sale.Total = 250;
    sale.FaitPar = 1;
    sale.MpEsp = 250;
    metier::VenteD line;
    line.ProduitID = 7;
    line.CodeProduit = "p7";
    line.Quantite = 1;
    line.Prix = 250;
    auto uploaded = s->PostLocalVente(sale, {line}, 0);
    ASSERT_TRUE(uploaded) << uploaded.error().message();
    const std::set<std::string> files = Files();

    server.Update([](Fixture& f) { f.produits.resize(10); });
    // Well below the time a write waits for the lock: a write held back by the
    // download would still be stored, but only once the refresh has committed.
    server.SetFault("GET /produit", Fault::Slow(3s));
    auto refresh = std::async(std::launch::async, [&] { return s->Exec(server.Token()); });
    ASSERT_TRUE(server.WaitFor([&] { return !server.Requests("GET /produit").empty(); }, 10s));

    auto err = s->SynchronizeVente(server.Token());
    ASSERT_FALSE(err) << err.message();
    metier::Client client;
    client.ID = 1001;
    client.PdvID = 1;
    auto temp = s->CreateTempVente(client);
    ASSERT_TRUE(temp) << temp.error().message();
    line.Vid = *temp;
    auto scanned = s->CreateTempVenteD(line);
    ASSERT_TRUE(scanned) << scanned.error().message();
    auto ticket = s->PostLocalVente(sale, {line}, *temp);
    ASSERT_TRUE(ticket) << ticket.error().message();
    // The products' answer is still on its way: the earlier rows are there,
    // and nothing was set aside where a killed refresh would leave it.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM produit"), 300);
    EXPECT_EQ(Files(), files);

    ASSERT_EQ(refresh.wait_for(20s), std::future_status::ready);
    err = refresh.get();
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(*ticket, 102);
    EXPECT_EQ(State(), "10/600/900/40/80/12/2/1 ventes 1 compteurs 1:102");
    EXPECT_EQ(Text("SELECT v_ticket FROM vente"), "102");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente_d"), 1);
    EXPECT_EQ(server.Sales().size(), 1u);
    EXPECT_EQ(Files(), files);
}

// Answers written to the file in pieces as they arrive, larger than what is
// written at a time, come back whole: the rows are those of the server.
TEST_F(RefreshTest, AnswersReadBackFromTheFileGiveTheServersRows) {
    server.Update([](Fixture& f) {
        f.produits[3].Nom = "Pâtes \"complètes\"\n500 g";
        // Over a megabyte of products.
        const auto first = f.produits.front();
        for (int i = 0; f.produits.size() < 6000; ++i) {
            auto p = first;
            p.ID = 100000 + i;
            p.Nom = std::string(120, 'x') + std::to_string(i);
            f.produits.push_back(p);
        }
    });
    Refresh();
    EXPECT_EQ(Int("SELECT COUNT(*) FROM produit"), 6000);
    EXPECT_EQ(Text("SELECT p_libelle FROM produit WHERE p_id = 105699"), std::string(120, 'x') + "5699");
    EXPECT_NE(Dump().find("Pâtes \"complètes\"\n500 g"), std::string::npos);
}

// A download that fails once others have come in leaves the earlier rows and
// no file behind.
TEST_F(RefreshTest, AFailedDownloadLeavesTheEarlierRowsAndNoFile) {
    Refresh();
    const std::string before = State();
    const std::set<std::string> files = Files();
    for (const char* route : {"GET /produit", "GET /tarif"}) {
        SCOPED_TRACE(route);
        server.ClearFaults();
        server.SetFault(route, Fault::Status(500));
        const std::string err = RefreshError();
        EXPECT_TRUE(err.starts_with("erreur de récupération des données depuis ")) << err;
        EXPECT_EQ(State(), before);
        EXPECT_EQ(Files(), files);
    }
    // So does a refresh that fails on an answer once all are in.
    server.ClearFaults();
    server.SetFault("GET /tarif", Fault::Body(R"([{"ID":1},)"));
    const std::string err = RefreshError();
    EXPECT_TRUE(err.starts_with("erreur d'insertion pour /tarif : ")) << err;
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Files(), files);
}

// The answers' decoding rules, each case one answer and what the refresh makes
// of it: the stored rows, or the error that fails the whole refresh.
TEST_F(RefreshTest, AnswersAreDecodedByTheServersRules) {
    struct Case {
        const char* route;
        std::string body;
        std::string want;  // rows as read by the query below, or "error: " and the error's end
    };
    const std::string cats = "SELECT group_concat(cat_id || ':' || cat_libelle || ':' || cat_pid, ' ') FROM categories";
    const std::vector<Case> cases = {
        // Missing keys are zero, null leaves the zero value, a null record is a zero record.
        {"GET /categories", R"([{"ID": 3}, {"ID": 4, "Libelle": null, "ParentID": 3}, null])", "0::0 3::0 4::3"},
        // Exact keys first, then any letter case; the last of repeated keys wins.
        {"GET /categories", R"([{"libelle": "b", "Libelle": "a", "ID": 1, "id": 2, "PARENTID": 7, "ParentID": 8}])",
         "2:a:8"},
        // Unknown keys are skipped with whatever they hold; escapes in keys and texts.
        {"GET /categories",
         R"([{"Autre": {"x": [1, 2, {"y": "z"}]}, "Liste": [], "ID": 5, "Lib\u0065lle": "\u00e9t\u00e9\n"}])",
         "5:été\n:0"},
        {"GET /categories", "null", ""},
        {"GET /categories", "[]", ""},
        {"GET /categories", R"([{"ID": 1.5}])",
         "error: json: cannot unmarshal number 1.5 into field [0].ID of type int64"},
        {"GET /categories", R"([{"ID": 1}, {"ID": "2"}])",
         "error: json: cannot unmarshal string into field [1].ID of type int64"},
        {"GET /categories", R"([{"ID": 18446744073709551615}])",
         "error: json: cannot unmarshal number 18446744073709551615 into field [0].ID of type int64"},
        {"GET /categories", R"([{"Libelle": true}])",
         "error: json: cannot unmarshal bool into field [0].Libelle of type string"},
        {"GET /categories", R"([{"ID": [1]}])", "error: json: cannot unmarshal array into field [0].ID of type value"},
        {"GET /categories", R"([{"ID": {"a": 1}}])",
         "error: json: cannot unmarshal object into field [0].ID of type value"},
        {"GET /categories", R"([{"ID": 1}, 7])",
         "error: json: cannot unmarshal number 7 into field [1] of type Categorie"},
        {"GET /categories", R"([[1]])", "error: json: cannot unmarshal array into field [0] of type Categorie"},
        {"GET /categories", R"({"ID": 1})", "error: json: cannot unmarshal object into value of type []Categorie"},
        {"GET /categories", R"("x")", "error: json: cannot unmarshal string into value of type []Categorie"},
        {"GET /client", R"([{"ID": 1, "DernierPassage": 5}])",
         "error: json: cannot unmarshal number 5 into field [0].DernierPassage of type object"},
        {"GET /client", R"([{"ID": 1, "DernierPassage": {"valid": "oui"}}])",
         "error: json: cannot unmarshal string into field [0].DernierPassage.valid of type bool"},
        {"GET /client", R"([{"ID": 1, "Dated": 20260101}])",
         "error: json: cannot unmarshal number 20260101 into field [0].Dated of type time"},
        {"GET /pdv", R"({"ID": 1, "Bloque": 0})",
         "error: json: cannot unmarshal number 0 into field Bloque of type bool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.ClearFaults();
        server.SetFault(c.route, Fault::Body(c.body));
        auto err = s->Exec(server.Token());
        if (c.want.starts_with("error: ")) {
            ASSERT_TRUE(err);
            EXPECT_TRUE(err.message().ends_with(c.want.substr(7))) << err.message();
        } else {
            ASSERT_FALSE(err) << err.message();
            EXPECT_EQ(Text(cats), c.want.empty() ? "NULL" : c.want);
        }
    }
    // Damaged documents fail, whatever they hold before or after the damage.
    for (const char* body :
         {R"([{"ID": 1},)", R"([{"ID": 1}] [])", R"([{"ID": 1}] x)", R"([{"ID": tru}])",
          R"([{"ID": 1 "Libelle": "a"}])", R"([{"ID": 1}, {"Libelle": "a)", "nul", "", "[{\"Libelle\": \"\xff\"}]"}) {
        SCOPED_TRACE(body);
        server.ClearFaults();
        server.SetFault("GET /categories", Fault::Body(body));
        auto err = s->Exec(server.Token());
        ASSERT_TRUE(err);
        EXPECT_TRUE(
            err.message().starts_with("erreur d'insertion pour /categories : in InsertCategories when decode "
                                      "JSON: json: "))
            << err.message();
    }
}

TEST_F(RefreshTest, AnswersReadOneAfterAnotherShareTheReadersMemory) {
    // A small answer, a damaged one, one larger than both, a small one again:
    // the shared memory neither keeps the damage nor the larger answer's rows.
    const store::ReferenceEndpoint& categories = store::kReferenceEndpoints[2];
    ASSERT_EQ(categories.path, "/categories");
    std::string large = "[";
    for (int id = 100; id < 3100; ++id) {
        large += (id > 100 ? ",{\"ID\":" : "{\"ID\":") + std::to_string(id) + ",\"Libelle\":\"catégorie\"}";
    }
    large += "]";
    std::vector<std::string> answers = {R"([{"ID": 1, "Libelle": "a"}])", R"([{"ID": 2, "Libelle": "b"},)", large,
                                        R"([{"ID": 9, "Libelle": "z"}])"};
    const store::KeptReaderMemory memory;
    auto tx = s->DB()->Begin();
    ASSERT_TRUE(tx) << tx.error().message();
    ASSERT_FALSE(tx->conn().Exec("DELETE FROM categories"));
    std::vector<bool> failed;
    for (std::string& body : answers) {
        failed.push_back(static_cast<bool>(categories.load(tx->conn(), body)));
    }
    ASSERT_FALSE(tx->End({}));
    EXPECT_EQ(failed, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(Text("SELECT group_concat(cat_id || ':' || cat_libelle, ' ') FROM (SELECT * FROM categories WHERE "
                   "cat_id IN (1, 9, 100, 3099) ORDER BY cat_id)"),
              "1:a 9:z 100:catégorie 3099:catégorie");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM categories WHERE cat_id >= 100"), "3000");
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
        // Unsent sales hold numbers the server has not seen: the counter never
        // goes below them, whatever the server says.
        {"unsent sales ahead of counter and server",
         "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (3, 0, 100);"
         "INSERT INTO ticket_counter VALUES (3, 20);"
         "INSERT INTO vente (v_pdv, v_ticket) VALUES (3, 140), (3, 150), (5, 900), (3, NULL);",
         "3:150"},
        {"unsent sales of a point of sale without counter",
         "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (7, 0, 12);"
         "INSERT INTO vente (v_pdv, v_ticket) VALUES (7, 61);",
         "7:61"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM pdv; DELETE FROM ticket_counter; DELETE FROM vente;");
        Exec(c.setup);
        auto lease = s->DB()->Acquire();
        ASSERT_TRUE(lease);
        ASSERT_FALSE(store::mergeTicketCounter(**lease));
        EXPECT_EQ(Text("SELECT group_concat(pv_id || ':' || last_ticket) FROM ticket_counter"), c.want);
    }
}

// A stock date is stored as the text a parsed day would be written as, without
// the round trip.
TEST(ParseDateNullable, TheStoredTextIsThatOfTheParsedDay) {
    for (const char* text :
         {"2024-03-05", "0001-01-01", "0000-02-29", "9999-12-31", "2024-02-29", "2023-02-29", "2024-02-30",
          "2024-13-01", "2024-00-10", "2024-01-00", "2024-1-05", "2024-03-05 ", " 2024-03-05", "2024-03-05T00:00:00Z",
          "", "   ", "05/03/2024", "2024-03-0x", "+024-03-05"}) {
        SCOPED_TRACE(text);
        char buf[support::kFormatDBMax];
        const size_t n = support::DayTextDB(text, buf);
        auto d = store::parseDateNullable(text);
        EXPECT_EQ(n == 0 ? std::string("NULL") : std::string(buf, n), d ? support::FormatDB(*d) : "NULL");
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
