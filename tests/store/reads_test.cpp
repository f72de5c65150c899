/*
 * Checks what the store reads back, namely users, points of sale, clients with their tariffs,
 * products and categories, along with the updates of a client. ReadsTest plants one set of rows
 * for its tests, which then call the store and compare fields, errors and the text sent to
 * standard output or the log. Failures are provoked by dropping a table or writing a bad value,
 * usually at the end of a test because the rows are spoiled from then on. The conversions of
 * prices and stock dates are tested without a database, and one test swaps databases during a
 * read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/metier/errors.h"
#include "data/store/rows.h"
#include "fixture.h"

namespace {

using storetest::LogCapture;
using storetest::StoreTest;
using support::Civil;
using support::Error;
using support::Time;

// The rows are picked so that a wrong filter shows: two users share a login, products belong to
// different points of sale, one client has no last visit, another an empty name and another a NULL
// email, and category 9 has NULL in its label and parent.
class ReadsTest : public StoreTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the statements below need its open store and tables.
        StoreTest::SetUp();
        Exec(R"sql(
INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, pv_bloque, pv_attente,
                 pv_mixte, pv_ticket, pv_mpr1, pv_mpr2, pv_mpr3, pv_mpr4, pv_regroupe)
VALUES (1, 'Épicerie du centre', '1 rue A', 'Bât. B', '75001', 'Paris', '0102030405', 'pdv@example.org', 1, 0, 1,
        40, 'Bons', '', 'R3', '', 1);
INSERT INTO utilisateur VALUES (3, 1, 'marie', 'd41d8cd9', 'Durand', 'Marie'), (4, 2, 'marie', 'ffff', 'Autre', 'M');
INSERT INTO categories VALUES (1, 'Épicerie', 0, 0), (3, 'Conserves', 1, 0), (7, 'Légumes', 3, 0),
                              (9, NULL, NULL, NULL);
INSERT INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, c_org, c_dernpass,
                    c_solidaire, c_taux_solidaire, c_pdv, c_message)
VALUES (1, 'Durand', 'Paul', 'paul@example.org', 2500, '2024-01-01 00:00:00+01:00', '2026-12-31 00:00:00+01:00', 2,
        'Asso', '2025-03-07 10:00:00+01:00', 1, 50, 1, 'Allergie'),
       (2, 'Martin', 'Léa', '', 0, '2024-01-01 00:00:00+00:00', '2024-06-30 00:00:00+00:00', 0, '', NULL, 0, 0, 1, ''),
       (3, '', 'Sans nom', '', 0, '2024-01-01 00:00:00+00:00', '2024-06-30 00:00:00+00:00', 0, '', NULL, 0, 0, 1, ''),
       (4, 'Vide', 'Mail', NULL, 0, '2024-01-01 00:00:00+00:00', '2024-06-30 00:00:00+00:00', 0, '', NULL, 0, 0, 1, '');
INSERT INTO tarif (t_id, t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin) VALUES
    (1, 1, 3, 0, 0, 50, 0, '2024-01-01 00:00:00+00:00', '2026-01-01 00:00:00+00:00'),
    (2, 1, 7, 0, 0, 40, 0, '2024-01-01 00:00:00+00:00', '2026-01-01 00:00:00+00:00'),
    (3, 1, 7, 10, 5, 30, 0, '2024-01-01 00:00:00+00:00', '2026-01-01 00:00:00+00:00'),
    (4, 1, 0, 11, 0, 20, 0, '2024-01-01 00:00:00+00:00', '2026-01-01 00:00:00+00:00'),
    (5, 2, 7, 0, 0, 10, 0, '2024-01-01 00:00:00+00:00', '2026-01-01 00:00:00+00:00');
INSERT INTO code (cod_value, cod_prod) VALUES ('3250', 10), ('autre', 20), ('double', 20), ('double', 10);
INSERT INTO stock (s_produit, s_qte, s_dlc, s_dluo) VALUES
    (10, 5, '2027-03-01 00:00:00+00:00', NULL),
    (10, 3, '2027-02-03 00:00:00+00:00', '2028-01-09 00:00:00+00:00'),
    (10, -2, NULL, NULL);
)sql");
        // Prices reach the table as the download writes them: floating-point numbers into text columns.
        AddProduit(10, 1, 7, 12.0, 0.5);
        AddProduit(20, 2, 7, 1.0, 1.0);
    }

    // The last three columns get fixed values that are neither zero nor empty. The product read
    // leaves the matching fields at their defaults, which proves something only if the table holds
    // other values.
    void AddProduit(int64_t id, int64_t pdv, int64_t famille, double prix, double participation) {
        auto err = s->DB()->Exec(
            "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_prix_vente, p_participation, "
            "p_vendupoids, p_poids, p_partpourcent, p_solidaire, p_tension, p_unite, p_fourn, p_partmax) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 3, 'Fournisseur', 9)",
            {id, pdv, famille, "Haricots verts", true, prix, participation, false, 400, 30, true, true});
        ASSERT_FALSE(err) << err.message();
    }
};

TEST_F(ReadsTest, Authenticate) {
    auto u = s->Authenticate("marie", "ignored");
    ASSERT_TRUE(u) << u.error().message();
    EXPECT_EQ(u->ID, 3);  // the first of the users sharing the login
    EXPECT_EQ(u->PdvID, 1);
    EXPECT_EQ(u->Password, "d41d8cd9");
    EXPECT_EQ(u->Nom + " " + u->Prenom, "Durand Marie");

    EXPECT_TRUE(s->Authenticate("nobody", "").error().SameAs(store::ErrNoUser));
    // A login is a value, never part of the statement.
    EXPECT_TRUE(s->Authenticate("x' OR '1'='1", "").error().SameAs(store::ErrNoUser));

    // Without the table the query itself fails, which has to be told apart from a login that
    // matches nobody: another error, with the database's message attached.
    Exec("DROP TABLE utilisateur");
    const Error err = s->Authenticate("marie", "").error();
    EXPECT_TRUE(err.Is(store::ErrGetUser));
    EXPECT_EQ(err.message(), "erreur lors de la récupération des utilisateurs : no such table: utilisateur");
}

TEST_F(ReadsTest, GetPdvByID) {
    auto p = s->GetPdvByID(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Nom, "Épicerie du centre");
    EXPECT_EQ(p->Ligne1 + "|" + p->Ligne2 + "|" + p->CP + "|" + p->Ville + "|" + p->Tel + "|" + p->Mail,
              "1 rue A|Bât. B|75001|Paris|0102030405|pdv@example.org");
    EXPECT_TRUE(p->Bloque);
    EXPECT_FALSE(p->Attente);
    EXPECT_TRUE(p->Mixte);
    EXPECT_EQ(p->LastTicket, 40);
    // The separators show which labels are empty, so a label read into the wrong field changes the
    // text.
    EXPECT_EQ(p->MpR1 + "|" + p->MpR2 + "|" + p->MpR3 + "|" + p->MpR4, "Bons||R3|");
    EXPECT_TRUE(p->Regroupe);

    // Starts after the successful read, so that the lines captured come from the failing one. The
    // caller gets the bare error and the cause goes to the log.
    LogCapture log;
    EXPECT_TRUE(s->GetPdvByID(2).error().SameAs(store::ErrGetPdv));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"erreur de récupération des informations du PDV sql: no rows in result set"});
}

// The pdv table exists before OpenDB runs the schema script, which leaves it as it is, and Migrate
// is not called. The read therefore meets a table without the four label columns and pv_regroupe,
// and has to give empty labels and false instead of failing.
TEST(ReadsOldSchema, PdvTableWithoutLabelColumns) {
    testsupport::TempDir dir;
    {
        auto db = store::sql::DB::Open((dir / "caisse.db").string());
        ASSERT_FALSE(db->ExecScript(
            "CREATE TABLE pdv (pv_id INTEGER PRIMARY KEY AUTOINCREMENT, pv_nom TEXT, pv_ligne1 TEXT, pv_ligne2 TEXT, "
            "pv_cp TEXT, pv_ville TEXT, pv_tel TEXT, pv_email TEXT, pv_bloque INTEGER NOT NULL, pv_attente "
            "TINYINT(1) NOT NULL DEFAULT 0, pv_mixte TINYINT(1) NOT NULL DEFAULT 0, pv_ticket INTEGER);"
            "INSERT INTO pdv VALUES (5, 'Ancien', '', '', '', '', '', '', 0, 1, 0, 12)"));
        db->Close();
    }
    auto s = store::OpenDB(dir.path().string());
    ASSERT_TRUE(s);
    auto p = (*s)->GetPdvByID(5);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->Nom, "Ancien");
    EXPECT_TRUE(p->Attente);
    EXPECT_EQ(p->LastTicket, 12);
    EXPECT_EQ(p->MpR1 + p->MpR2 + p->MpR3 + p->MpR4, "");
    EXPECT_FALSE(p->Regroupe);
    store::CloseDB(**s);
}

TEST_F(ReadsTest, GetClientWithTariffsInMatchingOrder) {
    auto c = s->GetClient(1, 1);
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->Nom + " " + c->Prenom + " " + c->Email, "Durand Paul paul@example.org");
    EXPECT_EQ(c->Solde, 2500);
    // The offset written in the text, +01:00, is kept as 3600 seconds.
    EXPECT_EQ(c->Dated, Time::FromCivil(Civil{2024, 1, 1, 0, 0, 0, 0}, 3600));
    EXPECT_EQ(c->Datef, Time::FromCivil(Civil{2026, 12, 31, 0, 0, 0, 0}, 3600));
    EXPECT_EQ(c->Beneficiaire, 2);
    EXPECT_EQ(c->Organization, "Asso");
    // The last visit is turned into display text: 2025-03-07 becomes 07.03.25.
    EXPECT_EQ(c->DernierPassage, "07.03.25");
    EXPECT_TRUE(c->Solidaire);
    EXPECT_EQ(c->TauxSolidaire, 50);
    EXPECT_EQ(c->PdvID, 1);
    EXPECT_EQ(c->Message, "Allergie");
    // The basket is there from the start, empty but not null.
    ASSERT_TRUE(c->Panier);
    EXPECT_TRUE(c->Panier->Produits.empty());
    std::vector<int64_t> ids;
    for (const auto& t : c->Tarifs) {
        ids.push_back(t.ID);
    }
    // Higher categories come first and, within a category, a tariff for one product precedes the
    // one for the whole category. As category and product the order is (7, 10), (7, 0), (3, 0),
    // (0, 11). Tariff 5 belongs to client 2 and must not appear.
    EXPECT_EQ(ids, (std::vector<int64_t>{3, 2, 1, 4}));
    EXPECT_EQ(c->Tarifs[0].QuantiteMax, 5);
    EXPECT_EQ(c->Tarifs[0].Reduc, 30);
    EXPECT_EQ(c->Tarifs[0].Fin, Time::FromCivil(Civil{2026, 1, 1, 0, 0, 0, 0}, 0));
    EXPECT_FALSE(c->Tarifs[0].Supprime);

    auto noVisit = s->GetClient(2, 1);
    ASSERT_TRUE(noVisit);
    // A NULL last visit gives an empty text, not an error.
    EXPECT_EQ(noVisit->DernierPassage, "");
    EXPECT_EQ(noVisit->Tarifs.size(), 1u);
}

TEST_F(ReadsTest, GetClientFailures) {
    // The sale core's own error, which its callers test for.
    EXPECT_TRUE(s->GetClient(99, 1).error().SameAs(metier::ErrNoClient));
    EXPECT_TRUE(s->GetClient(1, 2).error().SameAs(metier::ErrNoClient));  // another point of sale

    // The caller receives a fixed error and the cause is printed, so standard output is captured
    // around each call to check it.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s->GetClient(3, 1).error().SameAs(store::ErrorGetClient));  // empty name
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "erreur de récupération client\n");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(s->GetClient(4, 1).error().SameAs(store::ErrorGetClient));  // NULL where a text is expected
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "erreur de récupération client sql: Scan error on column index 3, name \"c_email\": converting NULL "
              "to string is unsupported\n");

    // A date held as a huge integer (a damaged or foreign file) is a read error.
    Exec("UPDATE client SET c_dated = 9000000000000000000 WHERE c_id = 2");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s->GetClient(2, 1).error().SameAs(store::ErrorGetClient));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "erreur de récupération client sql: Scan error on column index 5, name \"c_dated\": converting "
              "9000000000000000000 to time: out of range\n");

    // Percentages of a real price lie from 0 to 100: anything else is refused
    // when read, never priced.
    Exec("UPDATE client SET c_taux_solidaire = 101 WHERE c_id = 1");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s->GetClient(1, 1).error().SameAs(store::ErrorGetClient));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "erreur de récupération client c_taux_solidaire : pourcentage hors limites (0 à 100)\n");
    // Puts a valid rate back. The client row is checked before its tariffs, so the refusal of 101
    // would otherwise hide the tariff error tested next.
    Exec("UPDATE client SET c_taux_solidaire = 0 WHERE c_id = 1");
    Exec("UPDATE tarif SET t_reduc = 1000000000000 WHERE t_client = 1");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s->GetClient(1, 1).error().SameAs(store::ErrGetTarifs));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "erreur de récupération des tarifs t_reduc : pourcentage hors limites (0 à 100)\n");
    // The value just below the range, after one far above it.
    Exec("UPDATE tarif SET t_reduc = -1 WHERE t_client = 1");
    EXPECT_TRUE(s->GetClient(1, 1).error().SameAs(store::ErrGetTarifs));

    Exec("DROP TABLE tarif");
    testing::internal::CaptureStdout();
    // The client row itself can be read here, but a client whose tariffs cannot be loaded is
    // refused as a whole.
    EXPECT_TRUE(s->GetClient(1, 1).error().SameAs(store::ErrGetTarifs));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "erreur de récupération des tarifs no such table: tarif\n");
}

TEST_F(ReadsTest, ClientReadStaysOnOneDatabaseWhileTheHandleIsReplaced) {
    // Another connection holds the file's exclusive lock, so the client read waits
    // on the current handle while test mode puts the test database in its place.
    // In WAL mode a transaction's lock lets readers through: only the exclusive
    // locking mode keeps them out until the connection closes.
    const auto before = s->DB();
    auto lock = before->Acquire();
    ASSERT_TRUE(lock);
    ASSERT_FALSE((*lock)->ExecScript("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE"));
    // Starts as a failure, so that a reader which stored nothing is reported with "not read".
    support::Result<metier::Client> got = support::Fail(Error::New("not read"));
    // Capturing begins before the reader starts and ends once both threads are done. What was
    // printed is dropped, since this test does not look at it.
    testing::internal::CaptureStdout();
    // Joined on every path, a failed check included.
    std::jthread reader([&] { got = s->GetClient(1, 1); });
    // The read has its connection of the current handle.
    ASSERT_TRUE(storetest::WaitUntil([&] { return before->Leased() == 2; }));
    // Runs in its own thread because the switch waits for the leases of the old handle, one of
    // which this thread holds.
    auto switching = std::async(std::launch::async, [&] { return s->OpenTestDB(dir.path().string()); });
    ASSERT_TRUE(storetest::WaitUntil([&] { return s->DB() != before; }));
    // In exclusive locking mode a COMMIT does not release the file. The reader can go on after the
    // lease below is given up and its connection closes.
    ASSERT_FALSE((*lock)->ExecScript("COMMIT"));
    *lock = store::sql::Lease(nullptr, nullptr);
    // The reader writes its result without a lock, so it must have ended before the result is
    // examined.
    reader.join();
    ASSERT_FALSE(switching.get());
    testing::internal::GetCapturedStdout();

    // The client and its tariffs come from the database the read began on.
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->Nom, "Durand");
    // The tariffs are read after the client. All four are found because both reads stayed on the
    // first database, as the test database has none.
    EXPECT_EQ(got->Tarifs.size(), 4u);
    EXPECT_TRUE(s->GetClient(1, 1).error().Is(metier::ErrNoClient));  // the test database is empty
}

TEST_F(ReadsTest, ClientUpdates) {
    const Time now = Time::FromCivil(Civil{2025, 6, 1, 9, 0, 0, 0}, 7200);
    // A fixed clock makes the recorded visit predictable. It is put back after the updates so that
    // later tests run on the real time.
    support::SetClockForTest([now] { return now; });
    // A last visit later than the fixed clock, to see whether an update moves it back.
    Exec("UPDATE client SET c_dernpass = '2099-01-01 00:00:00+00:00' WHERE c_id = 2");
    EXPECT_FALSE(s->UpdateClient(1, 1, 1234));
    EXPECT_FALSE(s->UpdateClient(2, 1, 10));
    EXPECT_FALSE(s->UpdateClient(1, 2, 999));  // no such row: nothing, no error
    support::SetClockForTest(nullptr);
    EXPECT_EQ(Text("SELECT c_solde || '|' || c_dernpass FROM client WHERE c_id = 1"), "1234|2025-06-01 09:00:00+02:00");
    // The later visit is kept while the balance is still written. For client 1 the earlier date
    // was replaced by the clock's time with its +02:00 offset.
    EXPECT_EQ(Text("SELECT c_solde || '|' || c_dernpass FROM client WHERE c_id = 2"), "10|2099-01-01 00:00:00+00:00");

    EXPECT_FALSE(s->UpdateEmailClient(1, "neuf@example.org"));
    EXPECT_EQ(Text("SELECT c_email FROM client WHERE c_id = 1"), "neuf@example.org");

    Exec("DROP TABLE client");
    // One capture spans both calls, so the printed causes are checked in order as well.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s->UpdateClient(1, 1, 0).SameAs(store::ErrUpdateClient));
    EXPECT_TRUE(s->UpdateEmailClient(1, "x@y.z").SameAs(store::ErrUpdateEmailClient));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "erreur lors de la mise à jour du client no such table: client\n"
              "erreur lors de la mise à jour de l'email client no such table: client\n");
}

// The conversion works on the shortest decimal text of the number and fills it up to two decimals:
// 0.5 is read as 50 cents and 12 as 1200. A third decimal is refused, not rounded. Numbers whose
// shortest text has an exponent fail too: 1e6 is written 1e+06, and the two zeros added give the
// 1e+0600 seen in the message.
TEST(EurosToCentimes, ThroughTheShortestDecimalText) {
    struct Case {
        double euros;
        int64_t cents;
        // Null means that the conversion must succeed; otherwise the text is the expected message
        // and the cents are not compared.
        const char* err;
    } cases[] = {
        {12, 1200, nullptr},
        {0.5, 50, nullptr},
        {2.5, 250, nullptr},
        {0.05, 5, nullptr},
        {-1.5, -150, nullptr},
        {3.99, 399, nullptr},
        {999999.99, 99999999, nullptr},
        {1.255, 0, "format incorrect"},
        {1.005, 0, "format incorrect"},
        {1e6, 0, "parsing \"1e+0600\": invalid syntax"},
        {0.00001, 0, "parsing \"1e-0500\": invalid syntax"},
    };
    for (const auto& c : cases) {
        auto got = store::EurosToCentimes(c.euros);
        if (c.err == nullptr) {
            ASSERT_TRUE(got) << c.euros << ": " << got.error().message();
            EXPECT_EQ(*got, c.cents) << c.euros;
        } else {
            ASSERT_FALSE(got) << c.euros;
            EXPECT_EQ(got.error().message(), c.err) << c.euros;
        }
    }
    // Every amount of whole cents below a million euros reads back as its cents.
    for (int64_t cents = -1999999; cents <= 1999999; cents += 997) {
        for (int64_t c : {cents, cents * 50 + 1}) {
            auto got = store::EurosToCentimes(static_cast<double>(c) / 100);
            ASSERT_TRUE(got) << c << ": " << got.error().message();
            EXPECT_EQ(*got, c);
        }
    }
}

TEST(StockDate, DayMonthYearOrEmpty) {
    EXPECT_EQ(store::StockDate("2027-02-03 00:00:00+00:00"), "03/02/2027");
    EXPECT_EQ(store::StockDate("2027-02-03"), "03/02/2027");
    // The bad texts are, in turn, empty, one character short, with the second dash one place
    // early, in day-first order, a word, and with slashes instead of dashes. Each gives an empty
    // text and no error.
    for (const char* bad : {"", "2027-02-0", "2027-2-03xx", "03/02/2027", "bientôt", "2027/02/03"}) {
        EXPECT_EQ(store::StockDate(bad), "") << bad;
    }
}

TEST_F(ReadsTest, GetProduitByCode) {
    auto p = s->GetProduitByCode("3250", 1);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->ID, 10);
    EXPECT_EQ(p->PdvID, 1);
    EXPECT_EQ(p->Code, "3250");
    EXPECT_EQ(p->Nom, "Haricots verts");
    EXPECT_EQ(p->Quantite, 1);
    EXPECT_EQ(p->CategorieID, 7);
    EXPECT_EQ(p->Categorie, "Légumes");
    EXPECT_EQ(p->PrixReelCentimes, 1200);
    EXPECT_EQ(p->ParticipationCentimes, 50);
    // A discount that was not given is absent, which is different from a discount of zero.
    EXPECT_FALSE(p->RemiseMontant.has_value());
    EXPECT_FALSE(p->RemisePourcent.has_value());
    EXPECT_EQ(p->Montant, 0);
    EXPECT_TRUE(p->DlcReq);
    EXPECT_TRUE(p->SousTension);
    EXPECT_FALSE(p->VenduPoids);
    EXPECT_TRUE(p->Solidaire);
    EXPECT_EQ(p->Poids, 400);
    EXPECT_EQ(p->PartPourcent, 30);
    EXPECT_EQ(p->Stock, 6);  // 5 + 3 - 2
    // Of several stock rows the earliest date is shown: 3 February comes before 1 March. Rows with
    // a NULL date do not count, so the one DLUO present is the one returned.
    EXPECT_EQ(p->DLC, "03/02/2027");
    EXPECT_EQ(p->DLUO, "09/01/2028");
    // Not selected by the read.
    EXPECT_EQ(p->Unite, 0);
    EXPECT_EQ(p->Fourn, "");
    EXPECT_EQ(p->FournPart, 0);
    EXPECT_EQ(p->TarifApplique, 0);

    struct Case {
        const char* code;
        int64_t pdv;
    } missing[] = {{"inconnu", 1}, {"autre", 1}, {"double", 1}, {"3250", 2}, {"3250 ", 1}, {"' OR 1=1 --", 1}};
    for (const auto& c : missing) {
        EXPECT_TRUE(s->GetProduitByCode(c.code, c.pdv).error().Is(metier::ErrNoProduit)) << c.code;
    }
    EXPECT_TRUE(s->GetProduitByCode("double", 2));

    Exec("DROP TABLE code");
    const Error err = s->GetProduitByCode("3250", 1).error();
    EXPECT_TRUE(err.Is(store::ErrGetProduits));
    EXPECT_EQ(err.message(), "erreur de récupération des produits: no such table: code");
}

TEST_F(ReadsTest, GetProduitPricesStockAndCategory) {
    // A price with three decimals cannot be turned into whole cents, so reading this product has
    // to fail.
    AddProduit(30, 1, 3, 1.255, 1.0);
    AddProduit(31, 1, 42, 1.0, 1.0);  // category missing
    AddProduit(32, 1, 9, 1.0, 1.0);   // category without label
    AddProduit(33, 1, 1, 3.0, 1.25);
    Exec("INSERT INTO stock (s_produit, s_qte, s_dlc, s_dluo) VALUES (33, 4, 'bientôt', '2027-1')");

    auto p = s->GetProduit(33, 1, "manuel");
    ASSERT_TRUE(p) << p.error().message();
    // Confirms how the prices are held: the column keeps the number 3 as the text 3.0, and the
    // read still has to make 300 cents of it.
    EXPECT_EQ(Text("SELECT p_prix_vente || '|' || p_participation FROM produit WHERE p_id = 33"), "3.0|1.25");
    EXPECT_EQ(p->PrixReelCentimes, 300);
    EXPECT_EQ(p->ParticipationCentimes, 125);
    // The code is the text the caller passed. No row of the code table contains it.
    EXPECT_EQ(p->Code, "manuel");
    // The quantity counts even though neither date of that stock row can be read.
    EXPECT_EQ(p->Stock, 4);
    EXPECT_EQ(p->DLC, "");  // not a date
    EXPECT_EQ(p->DLUO, "");

    // A product without any stock row is still returned, with a stock of 0 and empty dates.
    auto noStock = s->GetProduit(20, 2, "");
    ASSERT_TRUE(noStock);
    EXPECT_EQ(noStock->Stock, 0);
    EXPECT_EQ(noStock->DLC + noStock->DLUO, "");

    EXPECT_EQ(s->GetProduit(30, 1, "").error().message(), "format incorrect");
    // A missing category and a category whose label is NULL give the same kind of error, but the
    // second carries the cause of the failed read.
    EXPECT_TRUE(s->GetProduit(31, 1, "").error().SameAs(store::ErrNoCategorie));
    const Error noLabel = s->GetProduit(32, 1, "").error();
    EXPECT_TRUE(noLabel.Is(store::ErrNoCategorie));
    EXPECT_EQ(noLabel.message(),
              "categorie introuvable: sql: Scan error on column index 0, name \"cat_libelle\": converting NULL to "
              "string is unsupported");
    // The product exists at another point of sale, and the answer is the same as for an id that
    // does not exist.
    EXPECT_TRUE(s->GetProduit(10, 2, "").error().SameAs(metier::ErrNoProduit));
    EXPECT_TRUE(s->GetProduit(99, 1, "").error().SameAs(metier::ErrNoProduit));
}

TEST_F(ReadsTest, Categories) {
    auto all = s->GetCategories();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4u);
    EXPECT_EQ((*all)[2].ID, 7);
    EXPECT_EQ((*all)[2].Libelle, "Légumes");
    EXPECT_EQ((*all)[2].ParentID, 3);
    // In the full list a NULL label or parent reads as empty or 0, whereas reading a product of
    // this same category fails on the NULL label.
    EXPECT_EQ((*all)[3].Libelle, "");
    EXPECT_EQ((*all)[3].ParentID, 0);

    struct Case {
        int64_t id;
        std::vector<int64_t> parents;
    } cases[] = {{7, {3, 1, 0}}, {1, {0}}, {0, {}}, {9, {}}, {404, {}}};
    for (const auto& c : cases) {
        auto got = s->GetParentCategories(c.id);
        ASSERT_TRUE(got) << c.id;
        EXPECT_EQ(*got, c.parents) << c.id;
    }

    // Parent links forming a cycle: the walk ends.
    Exec(
        "INSERT INTO categories VALUES (20, 'A', 21, 0), (21, 'B', 22, 0), (22, 'C', 20, 0), (30, 'D', 99, 0), "
        "(31, 'E', 31, 0)");
    // The walk stops when it comes back to a category already met, after listing it: from 20 it
    // gives 21, 22, 20, and a category that is its own parent gives itself once. A parent without
    // a row, such as 99, is listed and ends the walk.
    const Case more[] = {{20, {21, 22, 20}}, {22, {20, 21, 22}}, {30, {99}}, {31, {31}}};
    for (const auto& c : more) {
        auto got = s->GetParentCategories(c.id);
        ASSERT_TRUE(got) << c.id;
        EXPECT_EQ(*got, c.parents) << c.id;
    }

    Exec("DROP TABLE categories");
    EXPECT_EQ(s->GetCategories().error().message(), "lecture des catégories impossible: no such table: categories");
    EXPECT_TRUE(s->GetParentCategories(7).error().Is(store::ErrGetParents));
    // Id 0 has no parents to look up, so it gets an answer even with the table gone.
    EXPECT_TRUE(s->GetParentCategories(0));
}

}  // namespace
