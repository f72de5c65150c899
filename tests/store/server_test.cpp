// The store's single requests to the central server, against its double.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "data/network/http.h"
#include "data/store/server_errors.h"
#include "killed_writer.h"
#include "server_fixture.h"
#include "support/gofmt.h"
#include "testsupport/tinyproxy.h"

namespace {

using storetest::ServerTest;
using support::Error;

// Adds nothing to the fixture; it gives these tests a suite name of their own, while DBFilesTest
// below extends the same fixture with a folder of files.
class RequestsTest : public ServerTest {};

TEST_F(RequestsTest, CheckConnectIsYesFor200Only) {
    EXPECT_TRUE(s->CheckConnect());
    // 204 is a success status too, yet it counts as no: the check wants exactly 200 and does not
    // accept the whole 2xx range.
    server.SetFault("GET /status", Fault::Status(204));
    EXPECT_FALSE(s->CheckConnect());
    server.SetFault("GET /status", Fault::Status(503));
    EXPECT_FALSE(s->CheckConnect());
    server.ClearFaults();
    const std::string base = server.APIBase();
    // The store keeps the address of a server that no longer listens, so this is the case of a
    // failed connection rather than of a bad status. TearDown stops the server a second time,
    // which Stop has to bear.
    server.Stop();
    EXPECT_FALSE(s->CheckConnect());
}

TEST_F(RequestsTest, LastVersionIsTheBodyUnchanged) {
    // The line feed at the end shows whether the body is trimmed: it must come back in the value.
    server.Update([](auto& f) { f.latestVersion = "3.7.0\n"; });
    auto v = s->GetLastVersion();
    ASSERT_TRUE(v) << v.error().message();
    EXPECT_EQ(*v, "3.7.0\n");

    server.SetFault("GET /version", Fault::Status(500));
    v = s->GetLastVersion();
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "erreur API, code: 500");

    // The connection ends without an answer. The text after the prefix comes from the network
    // layer, so just the prefix is compared.
    server.SetFault("GET /version", Fault::Drop());
    v = s->GetLastVersion();
    ASSERT_FALSE(v);
    EXPECT_TRUE(v.error().message().starts_with("erreur lecture réponse API: ")) << v.error().message();
    EXPECT_TRUE(server.HeaderErrors().empty());
}

// A login has three outcomes. Accepted: no error, with accepted set and a token. Refused: no
// error, accepted false. Failed: an error, and accepted false as well. A caller therefore has to
// look at err before it reads accepted as a refusal.
TEST_F(RequestsTest, LoginAcceptedRefusedOrFailed) {
    auto ok = s->AuthenticateAPI("marie", "soleil");
    ASSERT_FALSE(ok.err) << ok.err.message();
    EXPECT_TRUE(ok.accepted);
    EXPECT_EQ(ok.token, server.Token());
    EXPECT_EQ(ok.user.ID, 1);
    EXPECT_EQ(ok.user.Login, "marie");
    EXPECT_EQ(ok.user.PdvID, 1);
    EXPECT_EQ(ok.user.Prenom, "Marie");
    // The body: "password" first, then "username".
    EXPECT_EQ(server.Requests("POST /auth").back().body, R"({"password":"soleil","username":"marie"})");

    // A wrong password is a normal answer of the server, so err stays empty.
    auto refused = s->AuthenticateAPI("marie", "pluie");
    EXPECT_FALSE(refused.err);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.token, "");

    // A page that is not JSON says nothing about the password, so it must come out as an error and
    // not as a refusal.
    server.SetFault("POST /auth", Fault::Body("<html>maintenance</html>"));
    auto failed = s->AuthenticateAPI("marie", "soleil");
    EXPECT_TRUE(failed.err);
    EXPECT_FALSE(failed.accepted);
    EXPECT_EQ(failed.token, "");

    // The user's keys in another letter case.
    server.SetFault("POST /auth", Fault::Body(R"({"TOKEN":"t-9","user":{"id":7,"login":"zoe","PDV":3}})"));
    // The prepared body stands in for the server's own answer, so this unknown login succeeds.
    // "TOKEN" fills the token, and "PDV" with 3 fills PdvID.
    auto other = s->AuthenticateAPI("zoe", "x");
    ASSERT_FALSE(other.err) << other.err.message();
    EXPECT_EQ(other.user.ID, 7);
    EXPECT_EQ(other.user.PdvID, 3);
    EXPECT_EQ(other.token, "t-9");
    EXPECT_TRUE(server.HeaderErrors().empty());
}

// A redirection of the login is a failed exchange (not a refusal), and the user
// name and password go nowhere else; the status check takes it as no answer.
TEST_F(RequestsTest, RedirectionsAreFailedExchanges) {
    // A second running server is the target, so that a request that followed the redirection would
    // arrive and be recorded.
    testsupport::CentralServer elsewhere;
    ASSERT_FALSE(elsewhere.Start());
    // 307 and 308 matter most here: by the HTTP standard a client following them repeats the POST
    // with its body, which holds the password.
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        server.SetFault("POST /auth", Fault::Redirect(status, elsewhere.APIBase() + "/auth"));
        server.SetFault("GET /status", Fault::Redirect(status, elsewhere.APIBase() + "/status"));
        auto r = s->AuthenticateAPI("marie", "soleil");
        EXPECT_TRUE(r.err.Is(network::ErrRedirect)) << r.err.message();
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(r.token, "");
        EXPECT_FALSE(s->CheckConnect());
    }
    // Checked after the loop, so it covers the logins and the status checks of the four statuses
    // together.
    EXPECT_TRUE(elsewhere.Requests().empty());
    EXPECT_TRUE(elsewhere.Logins().empty());
}

TEST_F(RequestsTest, TensionOfAClient) {
    // The two dates have different offsets, +01:00 and Z, and the quantities differ, so a mix-up
    // of entries would show.
    server.Update([](auto& f) {
        f.tensions[42] = {{25, "2026-12-01T00:00:00+01:00", 2}, {50, "2026-12-08T10:00:00Z", 1500}};
    });
    auto infos = s->GetClientTension(42, server.Token());
    ASSERT_TRUE(infos) << infos.error().message();
    // Faults and recorded requests are looked up under a route without the client's number; the
    // path really requested contains it.
    EXPECT_EQ(server.Requests("GET /client/tension").back().path, "/client/42/tension");
    ASSERT_EQ(infos->size(), 2u);
    EXPECT_EQ((*infos)[1].ProduitID, 50);
    EXPECT_EQ((*infos)[1].QteTotale, 1500);
    // The offset sent by the server is kept: midnight at +01:00 is not turned into 23:00 UTC of
    // the day before.
    EXPECT_EQ(support::FormatRFC3339((*infos)[0].Jour), "2026-12-01T00:00:00+01:00");

    // Client 7 has no entry in the server's data. That is a success with an empty list, which
    // callers must tell apart from a failure.
    auto none = s->GetClientTension(7, server.Token());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // A day without a time of day is not accepted here, although a database column may hold one; a
    // single such entry fails the whole answer.
    server.SetFault("GET /client/tension", Fault::Body(R"([{"produit_id":1,"jour":"2026-12-01","qte_totale":1}])"));
    auto dateOnly = s->GetClientTension(42, server.Token());
    ASSERT_FALSE(dateOnly);
    EXPECT_TRUE(dateOnly.error().message().starts_with("décodage réponse tension: ")) << dateOnly.error().message();

    server.SetFault("GET /client/tension", Fault::Status(404));
    EXPECT_EQ(s->GetClientTension(42, server.Token()).error().message(), "API tension, code 404");
    EXPECT_TRUE(server.HeaderErrors().empty());
}

TEST_F(RequestsTest, TicketEmail) {
    metier::Ticket t;
    t.VenteID = 12;
    t.ClientEmail = "client@exemple.test";
    t.Date = support::Time::FromCivil({2026, 12, 17, 9, 0, 0, 0}, 3600);
    // The request returns an Error that is true when something failed, so success is asserted with
    // FALSE.
    ASSERT_FALSE(s->PostEmailTicket(t, server.Token()));
    ASSERT_EQ(server.Emails().size(), 1u);
    EXPECT_EQ(server.Emails()[0]["ClientEmail"], "client@exemple.test");
    // The ticket sets no Libelles, and the key must then be absent from the JSON rather than sent
    // empty.
    EXPECT_FALSE(server.Emails()[0].contains("Libelles"));

    server.SetFault("POST /email", Fault::Status(500));
    EXPECT_EQ(s->PostEmailTicket(t, server.Token()).message(), "erreur serveur: statut 500");

    // The answer takes far longer than the fixture's 2 second time-out, so the request ends by the
    // time-out and the test does not last 30 seconds.
    server.SetFault("POST /email", Fault::Slow(std::chrono::seconds(30)));
    Error err = s->PostEmailTicket(t, server.Token());
    EXPECT_EQ(err.message(), "timeout atteint lors de la requête HTTP");
    // Callers can recognise the time-out by its identity, without comparing the French text.
    EXPECT_TRUE(err.Is(store::ErrTimeoutHTTP));
    EXPECT_TRUE(server.HeaderErrors().empty());
}

TEST_F(RequestsTest, ClientEmailChange) {
    ASSERT_FALSE(s->PutClientEmail(1001, "neuf@exemple.test", server.Token()));
    ASSERT_EQ(server.EmailChanges().size(), 1u);
    EXPECT_EQ(server.EmailChanges()[0].clientID, 1001);
    // The whole body is compared, which fixes the key names, their order and the client number
    // being sent as a number, not as text.
    EXPECT_EQ(server.Requests("PUT /email").back().body, R"({"clientID":1001,"email":"neuf@exemple.test"})");

    // Here the server's own explanation is carried into the message, unlike the ticket e-mail,
    // whose error gives the status alone.
    server.SetFault("PUT /email", Fault::Status(400, "adresse refusée par le serveur"));
    EXPECT_EQ(s->PutClientEmail(1001, "x", server.Token()).message(),
              "échec de la mise à jour : adresse refusée par le serveur");
    EXPECT_TRUE(server.HeaderErrors().empty());
}

// Prepares a folder in which two files are to be sent and the others resemble them in some way.
class DBFilesTest : public ServerTest {
protected:
    void SetUp() override {
        // Must come first: the temporary folder used below and the running server belong to the
        // base fixtures.
        ServerTest::SetUp();
        namespace fs = std::filesystem;
        folder = dir.path() / "donnees";
        fs::create_directories(folder / "test");
        // The two files to send are created in the reverse of their name order. The others must be
        // left out: another extension, a journal, an upper-case extension, a line feed in the
        // name, and a database in a subfolder.
        for (const char* name : {"crash_caisse.db", "caisse.db", "preferences.json", "caisse.db-journal", "VIEUX.DB",
                                 "saut\nligne.db", "test/caisse.db"}) {
            // The stream is a temporary, closed at the end of the statement, so the content is on
            // file before an upload reads it.
            std::ofstream(folder / name) << "contenu de " << name;
        }
    }
    std::filesystem::path folder;
};

TEST_F(DBFilesTest, SendsTheDatabaseFilesInNameOrder) {
    ASSERT_FALSE(s->PostDBFiles(folder.string(), server.Token()));
    auto files = server.Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "caisse.db");
    EXPECT_EQ(files[0].data, "contenu de caisse.db");
    EXPECT_EQ(files[1].name, "crash_caisse.db");
    EXPECT_TRUE(server.HeaderErrors().empty());
}

TEST_F(DBFilesTest, ARefusedFileEndsTheUploadAndIsNamed) {
    // After(1) lets one upload through before the fault applies: caisse.db is stored, then
    // crash_caisse.db is refused.
    server.SetFault("POST /db", Fault::Status(500, "disque plein").After(1));
    EXPECT_EQ(s->PostDBFiles(folder.string(), server.Token()).message(),
              "échec API pour crash_caisse.db: 500 Internal Server Error - disque plein");
    ASSERT_EQ(server.Files().size(), 1u);
    EXPECT_EQ(server.Files()[0].name, "caisse.db");

    // The system's reason follows the prefix and is not compared.
    EXPECT_TRUE(s->PostDBFiles((folder / "absent").string(), server.Token())
                    .message()
                    .starts_with("échec lecture répertoire " + (folder / "absent").string() + ": "));
}

// A till killed after it reported sales stored leaves them in the write-ahead
// log: the file sent for diagnosis holds them all by itself.
TEST_F(ServerTest, SentDatabaseHoldsTheSalesStillInTheLog) {
    testsupport::TempDir data;
    storetest::KillWriterAfterSales(data.path(), 3);
    // A fatal assertion inside the helper leaves just the helper, so the test has to stop by
    // itself.
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_FALSE(s->PostDBFiles(data.path().string(), server.Token()));
    auto files = server.Files();
    // One file arrives: the log is not sent beside it, so its sales must already be in the
    // database file.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "caisse.db");
    // A separate folder, so that the count below cannot draw on the log left next to the original.
    testsupport::TempDir received;
    ASSERT_FALSE(support::files::WriteFileAtomic(received / "caisse.db", files[0].data));
    // At least three, because the writer may have stored a further sale before it was killed.
    EXPECT_GE(storetest::StoredSales(received / "caisse.db"), 3);
    EXPECT_FALSE(std::filesystem::exists(data / "caisse.db.envoi"));
}

TEST(CloseRule, CloseErrorAloneOrAfterTheMainOne) {
    const Error main = Error::New("erreur API, code: 500");
    // Any text will do; no connection is involved.
    const Error closing = Error::New("close tcp: broken pipe");
    EXPECT_FALSE(store::WithCloseError({}, {}));
    // A lone error comes back as it is, without a prefix, so that tests of its identity still
    // work. The combined text is for two errors.
    EXPECT_TRUE(store::WithCloseError(main, {}).SameAs(main));
    EXPECT_TRUE(store::WithCloseError({}, closing).SameAs(closing));
    EXPECT_EQ(store::WithCloseError(main, closing).message(),
              "main error: erreur API, code: 500; close error: close tcp: broken pipe");
}

TEST_F(RequestsTest, AnswersBeyondTheSizeLimitAreRefused) {
    network::SetAnswerLimitForTest(64);
    // 1000 bytes against a limit of 64.
    server.Update([](auto& f) { f.latestVersion = std::string(1000, '9'); });
    auto v = s->GetLastVersion();
    // Put back before the assertions: a fatal one leaves the test, and the limit would stay in
    // force for the tests that follow.
    network::SetAnswerLimitForTest(0);
    ASSERT_FALSE(v);
    EXPECT_TRUE(v.error().Is(network::ErrAnswerTooLarge)) << v.error().message();
}

// An answer whose status arrived but whose body broke off is no answer: every
// request reports a failure, whatever the status said.
TEST_F(RequestsTest, AnAnswerCutAfterItsStatusIsAFailure) {
    testsupport::TempDir data;
    std::ofstream(data / "caisse.db") << "contenu";
    metier::Ticket ticket;
    ticket.VenteID = 12;
    ticket.ClientEmail = "client@exemple.test";
    struct Case {
        const char* route;
        int status;  // of the cut answer
        // Hides the different result types of the requests: true when the request reported a
        // failure.
        std::function<bool()> failed;
    };
    // The login appears twice: a whole 401 is a refusal without error, but a cut 401 must be an
    // error. That is why these entries look at err and not at accepted.
    const Case cases[] = {
        {"GET /status", 200, [&] { return !s->CheckConnect(); }},
        {"GET /version", 200, [&] { return !s->GetLastVersion(); }},
        {"POST /auth", 200, [&] { return bool(s->AuthenticateAPI("marie", "soleil").err); }},
        {"POST /auth", 401, [&] { return bool(s->AuthenticateAPI("marie", "soleil").err); }},
        {"GET /client/tension", 200, [&] { return !s->GetClientTension(42, server.Token()); }},
        {"POST /email", 200, [&] { return bool(s->PostEmailTicket(ticket, server.Token())); }},
        {"PUT /email", 200, [&] { return bool(s->PutClientEmail(1001, "neuf@exemple.test", server.Token())); }},
        {"POST /db", 200, [&] { return bool(s->PostDBFiles(data.path().string(), server.Token())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(support::Sprintf("%s %d", c.route, c.status));
        Fault cut = Fault::Drop();
        // With a status set, the fault breaks the connection after the status instead of before
        // it.
        cut.status = c.status;
        server.SetFault(c.route, cut);
        EXPECT_TRUE(c.failed());
        server.ClearFaults();
        EXPECT_FALSE(c.failed());  // the same request succeeds on a whole answer
    }
}

// Through a proxy, an https server whose certificate is not trusted is not
// reached: the proxy's opening of the tunnel is no answer of the server.
TEST_F(RequestsTest, AnUntrustedServerBehindAProxyIsNotReached) {
    testsupport::Tinyproxy proxy;
    const Error started = proxy.Start();
    ASSERT_FALSE(started) << started.message();
    testsupport::CentralServer::Options opts;
    opts.tls = true;
    testsupport::CentralServer https(testsupport::central::Fixture::Demo(), opts);
    ASSERT_FALSE(https.Start());
    s->SetAPIURL(https.APIBase());
    cfg::Preferences prefs = cfg::GetDefaultPreferences();
    prefs.ProxyAddr = "127.0.0.1";
    prefs.ProxyPort = std::to_string(proxy.port());
    prefs.ProxyUser = testsupport::Tinyproxy::kUser;
    prefs.ProxyPass = testsupport::Tinyproxy::kPass;
    // The proxy applies to the whole network layer, not to this store alone; the SetUp of the next
    // server test resets it.
    network::Setup(prefs);
    network::UpdateShortTimeout();

    metier::Ticket ticket;
    ticket.VenteID = 12;
    ticket.ClientEmail = "client@exemple.test";
    // A proxy answers the opening of a tunnel with a 200 of its own, which must not be taken for
    // the server's 200.
    EXPECT_FALSE(s->CheckConnect());
    EXPECT_TRUE(s->PostEmailTicket(ticket, https.Token()));
    EXPECT_TRUE(s->PutClientEmail(1001, "neuf@exemple.test", https.Token()));
    const auto login = s->AuthenticateAPI("marie", "soleil");
    EXPECT_TRUE(login.err);
    EXPECT_FALSE(login.accepted);
    // Nothing reached the server, so neither the ticket, the address nor the password was sent.
    EXPECT_TRUE(https.Requests().empty());
}

}  // namespace
