// The sales upload against the central-server double.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <sqlite3.h>

#include "data/network/http.h"
#include "data/store/server_errors.h"
#include "server_fixture.h"

namespace {

using storetest::LogCapture;
using storetest::ServerTest;
using support::Time;

// Gives each test two points of sale whose ticket counters start at 0 and one client, then small
// helpers to store sales and to check what remains after an upload pass.
class UploadTest : public ServerTest {
protected:
    // The base SetUp has to run first: Exec needs the store and its tables to exist before the
    // rows can go in.
    void SetUp() override {
        ServerTest::SetUp();
        Exec(
            "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (1, 0, 0), (2, 0, 0);"
            "INSERT INTO ticket_counter VALUES (1, 0), (2, 0);"
            "INSERT INTO client (c_id, c_nom, c_solidaire, c_pdv, c_solde) VALUES (1001, 'Durand', 0, 1, 9000);");
    }

    // Stores a finished sale; gives its id.
    int64_t Store(int64_t pdv, std::vector<metier::VenteD> lines = {},
                  Time date = Time::FromCivil({2026, 12, 17, 14, 3, 22, 500000}, 3600)) {
        // The amounts agree with each other: 400 in cash (MpEsp) less 50 given back (Rendu) makes
        // the Total of 350. The exact request body in the first test depends on these values, so a
        // change here must be carried over there.
        vente::Model v;
        v.PdvID = pdv;
        v.ClientID = 1001;
        v.Date = date;
        v.Total = 350;
        v.Rendu = 50;
        v.Caisse = 2;
        v.FaitPar = 1;
        v.MpEsp = 400;
        v.TotalReel = 900;
        auto ticket = s->PostLocalVente(v, lines, 0);
        // EXPECT, not ASSERT, because an ASSERT can't be used in a function that returns a value.
        // After a failed store the test goes on, and the id returned below is not that of a new
        // sale.
        EXPECT_TRUE(ticket) << ticket.error().message();
        // Takes the highest id as the one just stored, which holds as long as nothing else inserts
        // into vente in between.
        return Int("SELECT MAX(v_id) FROM vente");
    }
    // A line without remise has both discount fields empty; with one, the percentage is set to 10
    // whatever the amount. The product code follows the id, so Line(7) gives "p7".
    static metier::VenteD Line(int64_t produit, std::optional<int64_t> remise = {}) {
        metier::VenteD l;
        l.ProduitID = produit;
        l.CodeProduit = "p" + std::to_string(produit);
        l.Quantite = 2;
        l.Prix = 250;
        l.Participation = 120;
        l.RemiseMontant = remise;
        l.RemisePourcent = remise ? std::optional<int64_t>(10) : std::nullopt;
        l.PartPourcent = 30;
        return l;
    }
    // Packs both row counts into one number: sales times 1000 plus lines. Two sales with one line
    // in all give 2001, a sale without lines gives 1000, and 0 means both tables are empty. It
    // reads clearly only while there are fewer than 1000 lines.
    int64_t Left() { return Int("SELECT COUNT(*) FROM vente") * 1000 + Int("SELECT COUNT(*) FROM vente_d"); }
};

TEST_F(UploadTest, SendsEachSaleWithItsLinesThenDeletesIt) {
    Store(1, {Line(7), Line(8, 90)});
    Store(2);  // another point of sale, without lines
    // A support::Error is true when it holds a failure, so ASSERT_FALSE means the pass succeeded.
    // The result of PostLocalVente reads the other way round: true is success.
    ASSERT_FALSE(s->SynchronizeVente(server.Token()));
    EXPECT_EQ(Left(), 0);
    EXPECT_TRUE(server.HeaderErrors().empty());

    auto sales = server.Sales();
    ASSERT_EQ(sales.size(), 2u);
    // Compared as raw text, so key order and formatting count too. The half second of the stored
    // date is dropped, the +01:00 offset is kept, a missing discount is sent as null rather than
    // left out, and the discount percentage isn't sent. Ticket is 1 because the counter of this
    // point of sale started at 0.
    EXPECT_EQ(sales[0].body,
              R"({"vente":{"PdvID":1,"ClientID":1001,"Date":"2026-12-17T14:03:22+01:00","Total":350,"Rendu":50,)"
              R"("Caisse":2,"FaitPar":1,"Ticket":1,"MpEsp":400,"MpChq":0,"MpCb":0,"MpAutre":0,"MpR1":0,"MpR2":0,)"
              R"("MpR3":0,"MpR4":0,"TotalReel":900},"ventes_d":[)"
              R"({"ProduitID":7,"CodeProduit":"p7","Quantite":2,"Prix":250,"Participation":120,"Remise":null,)"
              R"("PartPourcent":30},{"ProduitID":8,"CodeProduit":"p8","Quantite":2,"Prix":250,"Participation":120,)"
              R"("Remise":90,"PartPourcent":30}]})");
    EXPECT_EQ(sales[1].vente["PdvID"], 2);
    // A sale without lines must send an empty array, not null or a missing key.
    EXPECT_TRUE(sales[1].lignes.is_array());
    EXPECT_TRUE(sales[1].lignes.empty());
}

TEST_F(UploadTest, ARefusedSaleStaysAndTheOthersGo) {
    Store(1, {Line(1)});
    const int64_t second = Store(1, {Line(2)});
    Store(1, {Line(3)});
    // Lets one request through, then fails one: of the three sales sent in order, only the second
    // gets the 500.
    server.SetFault("POST /vente", Fault::Status(500).After(1).Times(1));
    auto err = s->SynchronizeVente(server.Token());
    EXPECT_EQ(err.message(),
              support::Sprintf("remote error vente %d: erreur envoi API: erreur serveur: statut 500", second));
    EXPECT_EQ(Int("SELECT group_concat(v_id) FROM vente"), second);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente_d"), 1);

    // The next pass sends it.
    ASSERT_FALSE(s->SynchronizeVente(server.Token()));
    EXPECT_EQ(Left(), 0);
    // Two sales accepted in the first pass and one in the second; the refused attempt isn't
    // counted, and neither accepted sale was sent twice.
    EXPECT_EQ(server.Sales().size(), 3u);
}

TEST_F(UploadTest, APassThatTimesOutFailsEverySale) {
    const int64_t a = Store(1, {Line(1)});
    const int64_t b = Store(1);
    // Far longer than the client is willing to wait, so the request ends by the client's own
    // timeout and not by an answer.
    server.SetFault("POST /vente", Fault::Slow(std::chrono::seconds(30)));
    auto err = s->SynchronizeVente(server.Token());
    // The pass reports one message per sale, joined by a newline, in the order the sales were
    // stored.
    EXPECT_EQ(err.message(),
              support::Sprintf("remote error vente %d: erreur envoi API: timeout atteint lors de la requête HTTP\n"
                               "remote error vente %d: erreur envoi API: timeout atteint lors de la requête HTTP",
                               a, b));
    EXPECT_EQ(Left(), 2001);
}

// Only the server's own answer, naming the ticket number, counts as accepted: a
// 200 from a captive portal, a proxy's error page or an answer cut short keeps
// the sale for the next pass.
TEST_F(UploadTest, ASaleStaysUnlessTheAnswerNamesItsTicket) {
    // Every answer below must lead to the same error and leave the sale in place; name only labels
    // the round in a failure message.
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"portal page", Fault::Body("<!DOCTYPE html><html><body>Connectez-vous au Wi-Fi</body></html>")},
        {"text", Fault::Body("merci")},
        {"empty", Fault::Body("")},
        {"object without the number", Fault::Body(R"({"status":"ok"})")},
        {"null number", Fault::Body(R"({"TicketNum":null})")},
        {"number as text", Fault::Body(R"({"TicketNum":"12"})")},
        {"array", Fault::Body("[1]")},
        {"cut after the status", Fault::Drop()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t id = Store(1, {Line(1)});
        // Forgets the sales of earlier rounds, so that the count at the end of the round covers
        // this sale alone.
        server.ClearRecords();
        server.SetFault("POST /vente", c.fault);
        auto err = s->SynchronizeVente(server.Token());
        ASSERT_TRUE(err);
        EXPECT_TRUE(err.Is(store::ErrTicketNumIllisible)) << err.message();
        // Only the start is compared: it must name the sale and the sending step, while the detail
        // after it may differ from one answer to the next.
        EXPECT_TRUE(err.message().starts_with(support::Sprintf("remote error vente %d: erreur envoi API: ", id)))
            << err.message();
        // Each round ends with empty tables, so exactly this sale and its single line are expected
        // here.
        EXPECT_EQ(Left(), 1001);

        server.ClearFault("POST /vente");
        ASSERT_FALSE(s->SynchronizeVente(server.Token()));
        EXPECT_EQ(Left(), 0);
        ASSERT_EQ(server.Sales().size(), 1u);
    }
}

// A redirection of the upload is a failed request: the sale goes nowhere else
// and stays.
TEST_F(UploadTest, ARedirectedUploadKeepsTheSaleAndGoesNowhereElse) {
    // A second, working server as the redirect's target: if the client followed the redirect, the
    // request would be recorded there.
    testsupport::CentralServer elsewhere;
    ASSERT_FALSE(elsewhere.Start());
    for (int status : {302, 307}) {
        SCOPED_TRACE(status);
        Store(1, {Line(1)});
        // A 302 would turn into a GET answered 200; a 307 would post the sale there.
        server.SetFault("POST /vente",
                        Fault::Redirect(status, elsewhere.APIBase() + (status == 302 ? "/status" : "/vente")));
        auto err = s->SynchronizeVente(server.Token());
        EXPECT_TRUE(err.Is(network::ErrRedirect)) << err.message();
        EXPECT_NE(err.message().find(support::Sprintf("statut %d", status)), std::string::npos) << err.message();
        EXPECT_EQ(Left(), 1001);
        server.ClearFaults();
        ASSERT_FALSE(s->SynchronizeVente(server.Token()));
        EXPECT_EQ(Left(), 0);
    }
    // Checks requests of any kind, not only sales, so a followed 302 that became a GET would show
    // up as well.
    EXPECT_TRUE(elsewhere.Requests().empty());
    // One accepted upload per status, each from the pass made after the fault was cleared.
    EXPECT_EQ(server.Sales().size(), 2u);
}

// At shutdown the pass under way settles the sale it is sending, takes no
// other, and no later pass starts.
TEST_F(UploadTest, StoppingLetsTheSaleInFlightSettleAndTakesNoOther) {
    const int64_t first = Store(1, {Line(1)});
    const int64_t second = Store(1, {Line(2)});
    // Holds the answer back long enough for StopUploads to be called while the first sale is still
    // in flight.
    server.SetFault("POST /vente", Fault::Slow(std::chrono::milliseconds(600)));
    support::Error passErr;
    std::thread pass([&] { passErr = s->SynchronizeVente(server.Token()); });
    // Without this wait StopUploads could come before the pass has sent anything, and no sale
    // would be in flight to settle.
    ASSERT_TRUE(server.WaitFor([&] { return !server.Requests("POST /vente").empty(); }, std::chrono::seconds(10)));
    s->StopUploads();
    // The first sale was accepted and deleted before StopUploads returned.
    EXPECT_EQ(Int("SELECT group_concat(v_id) FROM vente"), second);
    EXPECT_EQ(server.Sales().size(), 1u);
    // passErr is written by the other thread, so it may be read only after the join.
    pass.join();
    EXPECT_TRUE(passErr.Is(store::ErrUploadsStopped)) << passErr.message();
    EXPECT_EQ(passErr.message(), support::Sprintf("envoi des ventes arrêté: vente %d et suivantes", second));

    // With the server answering normally again, the refusal below can come only from the stop. The
    // request count staying at 1 shows that the later pass never reached the server.
    server.ClearFaults();
    EXPECT_TRUE(s->SynchronizeVente(server.Token()).Is(store::ErrUploadsStopped));
    EXPECT_EQ(server.Requests("POST /vente").size(), 1u);
    EXPECT_NE(first, second);
}

TEST_F(UploadTest, AnAcceptedSaleIsNotSentAgainWhenItsDeletionFailed) {
    const int64_t id = Store(1, {Line(1)});
    // Blocks the deletion of any sale line, while the upload itself still succeeds. The text given
    // to RAISE comes back at the end of the store's error message.
    Exec("CREATE TRIGGER garde BEFORE DELETE ON vente_d BEGIN SELECT RAISE(ABORT, 'suppression bloquée'); END;");
    auto err = s->SynchronizeVente(server.Token());
    EXPECT_EQ(err.message(),
              support::Sprintf("remote error vente %d: erreur suppression vente_d: suppression bloquée", id));
    // Still fails, since the trigger is in place, but the sale count stays at 1: the store
    // remembers the acceptance between passes and only retries the deletion.
    ASSERT_TRUE(s->SynchronizeVente(server.Token()));
    EXPECT_EQ(server.Sales().size(), 1u);

    Exec("DROP TRIGGER garde;");
    ASSERT_FALSE(s->SynchronizeVente(server.Token()));
    EXPECT_EQ(Left(), 0);
    EXPECT_EQ(server.Sales().size(), 1u);
}

// Accepted sales are deleted together; when one of them cannot be deleted, the
// others still go, and none of them is sent again.
TEST_F(UploadTest, ASaleThatCannotBeDeletedKeepsOnlyItself) {
    Store(1, {Line(1)});
    const int64_t b = Store(1, {Line(2)});
    Store(1, {Line(3)});
    // The WHEN clause limits the block to the lines of the middle sale, so the deletion fails for
    // one sale of the accepted group and could succeed for its neighbours.
    Exec(
        support::Sprintf("CREATE TRIGGER garde BEFORE DELETE ON vente_d WHEN OLD.vd_vid = %d BEGIN SELECT RAISE(ABORT, "
                         "'suppression bloquée'); END;",
                         b));
    auto err = s->SynchronizeVente(server.Token());
    EXPECT_EQ(err.message(),
              support::Sprintf("remote error vente %d: erreur suppression vente_d: suppression bloquée", b));
    EXPECT_EQ(Int("SELECT group_concat(v_id) FROM vente"), b);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente_d"), 1);
    // All three were accepted, the undeletable one included; the count must still be 3 after the
    // last pass, which only deletes.
    EXPECT_EQ(server.Sales().size(), 3u);

    Exec("DROP TRIGGER garde;");
    ASSERT_FALSE(s->SynchronizeVente(server.Token()));
    EXPECT_EQ(Left(), 0);
    EXPECT_EQ(server.Sales().size(), 3u);
}

// A sale the server refuses between accepted ones is never deleted with them.
TEST_F(UploadTest, ARefusedSaleIsNeverDeletedWithTheAcceptedOnes) {
    std::vector<int64_t> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(Store(1, {Line(i + 1)}));
    }
    // Lets two requests through and refuses the next two, so sales 3 and 4 of the six are refused
    // with accepted ones on both sides. Their lines hold products 3 and 4, which are the ones left
    // at the end.
    server.SetFault("POST /vente", Fault::Status(409).After(2).Times(2));
    auto err = s->SynchronizeVente(server.Token());
    EXPECT_EQ(err.message(), support::Sprintf("remote error vente %d: erreur envoi API: erreur serveur: statut 409\n"
                                              "remote error vente %d: erreur envoi API: erreur serveur: statut 409",
                                              ids[2], ids[3]));
    EXPECT_EQ(Text("SELECT group_concat(v_id) FROM vente"), support::Sprintf("%d,%d", ids[2], ids[3]));
    EXPECT_EQ(Text("SELECT group_concat(vd_produit) FROM vente_d"), "3,4");
}

// Called by the trigger observe_deletion on each deleted sale, on every
// connection opened while the fixture below is set up.
std::function<void(int64_t)>* deletionObserver = nullptr;

// SQLite calls this through a plain function pointer, which can't carry a lambda's captures; the
// test's code is therefore reached through the global pointer. When that is null, deletions pass
// unobserved.
void ObserveDeletion(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (deletionObserver != nullptr) {
        (*deletionObserver)(sqlite3_value_int64(argv[0]));
    }
    sqlite3_result_null(ctx);
}

// Entry point that SQLite runs for each connection it opens once registered. A code other than
// SQLITE_OK makes the opening fail, so the result of the registration is passed on.
int AddObserveDeletion(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(db, "observe_deletion", 1, SQLITE_UTF8, nullptr, ObserveDeletion, nullptr, nullptr);
}

// An upload whose store's connections can run code of the test as each sale is
// deleted.
class UploadObservedTest : public UploadTest {
protected:
    void SetUp() override {
        // Must come before the base SetUp: an automatic extension applies only to connections
        // opened after it is registered, and the trigger needs the function on whichever
        // connection deletes a sale.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(AddObserveDeletion));
        UploadTest::SetUp();
        // Created after the base SetUp, since the table vente has to exist first.
        Exec("CREATE TRIGGER observe AFTER DELETE ON vente BEGIN SELECT observe_deletion(OLD.v_id); END;");
    }
    // The registration holds for the whole process, so it is cancelled here to keep the function
    // out of connections opened by later tests.
    void TearDown() override {
        UploadTest::TearDown();
        deletionObserver = nullptr;
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(AddObserveDeletion));
    }
};

// A cashier's line write that waits for the writers' turn while a group of
// accepted sales is being deleted goes in between two sales of the group, not
// after the group; the group still deletes exactly the accepted sales.
TEST_F(UploadObservedTest, ALineWriteWaitingDuringAGroupDeletionGoesInBeforeTheGroupEnds) {
    std::vector<int64_t> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(Store(1, {Line(i + 1)}));
    }
    // Refuses the second sale only, so the accepted group is ids[0], ids[2], ids[3] and ids[4],
    // with a gap to skip.
    server.SetFault("POST /vente", Fault::Status(409).After(1).Times(1));
    metier::Client client;
    client.ID = 1001;
    client.PdvID = 1;
    auto basket = s->CreateTempVente(client);
    ASSERT_TRUE(basket) << basket.error().message();
    const std::string basketLines = support::Sprintf("SELECT COUNT(*) FROM vente_d WHERE vd_vid = %d", *basket);

    std::future<support::Result<int64_t>> write;
    std::vector<std::string> seen;  // each deleted sale, with the basket's lines then
    // Runs inside the deletion of each sale. The first call starts the cashier's write on another
    // thread and returns only once that write is queued, so the writer is sure to be waiting
    // before the next sale is deleted.
    std::function<void(int64_t)> observe = [&](int64_t id) {
        if (!write.valid()) {
            write = std::async(std::launch::async, [&] {
                metier::VenteD line = Line(9);
                line.Vid = *basket;
                return s->CreateTempVenteD(line);
            });
            // Waits for the writer to queue, never for its result: the deletion under way holds
            // the writers' turn, so waiting on the future here would block both. The deadline
            // keeps a writer that never queues from hanging the test.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (s->DB()->WritersWaiting() == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            EXPECT_EQ(s->DB()->WritersWaiting(), 1);
        }
        seen.push_back(support::Sprintf("%d:%d", id, Int(basketLines)));
    };
    deletionObserver = &observe;
    auto err = s->SynchronizeVente(server.Token());
    // Unset before observe and the variables it captures go out of scope.
    deletionObserver = nullptr;
    EXPECT_EQ(err.message(),
              support::Sprintf("remote error vente %d: erreur envoi API: erreur serveur: statut 409", ids[1]));
    // The future is valid only if the observer ran at least once; calling get on an invalid one is
    // undefined.
    ASSERT_TRUE(write.valid());
    auto line = write.get();
    EXPECT_TRUE(line) << line.error().message();
    // The basket has no line while the first sale is being deleted, because the writer is still
    // waiting, and one from the second deletion on. A write held until the end of the group would
    // give 0 throughout.
    EXPECT_EQ(seen, (std::vector<std::string>{support::Sprintf("%d:0", ids[0]), support::Sprintf("%d:1", ids[2]),
                                              support::Sprintf("%d:1", ids[3]), support::Sprintf("%d:1", ids[4])}));
    // The basket is also a row of vente, but has no ticket number yet; the filter leaves only
    // finished sales, here the refused one.
    EXPECT_EQ(Text("SELECT group_concat(v_id) FROM vente WHERE v_ticket NOT NULL"), std::to_string(ids[1]));
    // Product 2 belongs to the refused sale and product 9 to the basket.
    EXPECT_EQ(Text("SELECT group_concat(vd_produit) FROM vente_d ORDER BY vd_id"), "2,9");
    EXPECT_EQ(server.Sales().size(), 4u);
}

TEST_F(UploadTest, AnUnreachableServerLeavesTheSale) {
    const int64_t id = Store(1);
    server.Stop();
    auto err = s->SynchronizeVente(server.Token());
    // The message is checked only up to the URL, since the cause after it comes from the failed
    // connection and can vary by system.
    EXPECT_TRUE(err.message().starts_with(support::Sprintf(
        "remote error vente %d: erreur envoi API: erreur requête HTTP: Post \"%s/vente\": ", id, server.APIBase())))
        << err.message();
    EXPECT_EQ(Left(), 1000);
}

}  // namespace
