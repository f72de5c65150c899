// The central-server double itself: what it serves, the headers it insists on,
// what it records and the faults it can be told to make.
#include "testsupport/central_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

namespace {

using testsupport::CentralServer;

// Each test gets its own server object, already running, and clients that talk to it over a real
// socket.
class CentralServerTest : public ::testing::Test {
protected:
    // Start returns an error that is false on success. A fatal failure here keeps the test body
    // from running against a dead port.
    void SetUp() override { ASSERT_FALSE(server.Start()); }

    // The port is read once Start has run. The five-second read timeout turns a hung answer into a
    // failed result instead of a stuck run.
    httplib::Client Client() {
        httplib::Client c("127.0.0.1", server.Port());
        c.set_read_timeout(5, 0);
        return c;
    }
    // These two headers suit the reference data routes; /status refuses them and POST /vente
    // refuses Version, as the header test below shows.
    httplib::Headers Auth() { return {{"Authorization", server.Token()}, {"Version", "v3.6.0"}}; }

    CentralServer server;
};

TEST_F(CentralServerTest, ServesEveryReferenceEndpointAsJson) {
    auto c = Client();
    for (std::string_view ep : testsupport::central::kReferenceEndpoints) {
        auto res = c.Get(("/api" + std::string(ep)).c_str(), Auth());
        ASSERT_TRUE(res) << ep;
        EXPECT_EQ(res->status, 200) << ep;
        // Parsing without exceptions gives a discarded value for bad JSON, so the failure can name
        // its endpoint.
        auto j = nlohmann::json::parse(res->body, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << ep;
        EXPECT_EQ(j.is_object(), ep == "/pdv") << ep;
    }
    auto produits = nlohmann::json::parse(c.Get("/api/produit", Auth())->body);
    EXPECT_EQ(produits.size(), 300u);
    EXPECT_TRUE(server.HeaderErrors().empty());
}

TEST_F(CentralServerTest, LoginAcceptsKnownPasswordsOnly) {
    auto c = Client();
    auto ok = c.Post("/api/auth", R"({"password":"soleil","username":"marie"})", "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    auto j = nlohmann::json::parse(ok->body);
    EXPECT_EQ(j["token"], server.Token());
    EXPECT_EQ(j["user"]["Login"], "marie");
    auto refused = c.Post("/api/auth", R"({"password":"x","username":"marie"})", "application/json");
    EXPECT_EQ(refused->status, 401);
    // Refused attempts are recorded too, in order of arrival; the size is asserted first because
    // the next lines index the list.
    ASSERT_EQ(server.Logins().size(), 2u);
    EXPECT_TRUE(server.Logins()[0].accepted);
    EXPECT_FALSE(server.Logins()[1].accepted);
}

TEST_F(CentralServerTest, MissingOrForbiddenHeadersAreRefusedAndRecorded) {
    auto c = Client();
    EXPECT_EQ(c.Get("/api/produit")->status, 400);         // no token, no version
    EXPECT_EQ(c.Get("/api/status", Auth())->status, 400);  // must carry neither
    EXPECT_EQ(c.Get("/api/pdv", {{"Authorization", "autre"}, {"Version", "v3.6.0"}})->status, 401);
    EXPECT_EQ(c.Post("/api/vente", Auth(), "{}", "application/json")->status, 400);  // "Version" forbidden
    // Four refused requests leave five records, so one request can add more than one: this counts
    // faults, not requests.
    EXPECT_EQ(server.HeaderErrors().size(), 5u);
}

TEST_F(CentralServerTest, RecordsSalesAndAnswersTheirTicketNumber) {
    auto c = Client();
    auto res = c.Post("/api/vente", {{"Authorization", server.Token()}},
                      R"({"vente":{"PdvID":1,"Ticket":7},"ventes_d":[{"ProduitID":3}]})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(nlohmann::json::parse(res->body)["TicketNum"], 7);
    ASSERT_EQ(server.Sales().size(), 1u);
    EXPECT_EQ(server.Sales()[0].lignes.size(), 1u);
}

TEST_F(CentralServerTest, FaultsApplyToTheChosenRequestsOfARoute) {
    // Route keys carry the method and the path without /api. After(1) lets the first request
    // through and Times(1) spends the fault on the second, hence 200, 500, 200.
    server.SetFault("GET /status", CentralServer::Fault::Status(500).After(1).Times(1));
    auto c = Client();
    EXPECT_EQ(c.Get("/api/status")->status, 200);
    EXPECT_EQ(c.Get("/api/status")->status, 500);
    EXPECT_EQ(c.Get("/api/status")->status, 200);

    server.SetFault("GET /stock", CentralServer::Fault::Body("[{\"ID\":\"un\"}]"));
    EXPECT_EQ(c.Get("/api/stock", Auth())->body, "[{\"ID\":\"un\"}]");

    server.SetFault("GET /produit", CentralServer::Fault::Drop());
    auto dropped = Client().Get("/api/produit", Auth());
    EXPECT_FALSE(dropped);
}

TEST_F(CentralServerTest, SlowAnswersEndWhenTheServerStops) {
    server.SetFault("GET /version", CentralServer::Fault::Slow(std::chrono::minutes(5)));
    std::thread t([&] { Client().Get("/api/version"); });
    // Waiting until the request is recorded makes Stop meet an answer in progress; stopping sooner
    // could leave nothing slow to end.
    ASSERT_TRUE(server.WaitFor([&] { return server.Requests("GET /version").size() == 1; }, std::chrono::seconds(5)));
    server.Stop();
    t.join();
}

TEST(CentralFixture, SizedShopHasTheAskedProportions) {
    // For 1000 products the shop holds two codes and three stock rows per product, one tarif each
    // and one client per two products.
    auto f = testsupport::central::Fixture::Sized(1000);
    EXPECT_EQ(f.produits.size(), 1000u);
    EXPECT_EQ(f.codes.size(), 2000u);
    EXPECT_EQ(f.stocks.size(), 3000u);
    EXPECT_EQ(f.clients.size(), 500u);
    EXPECT_EQ(f.tarifs.size(), 1000u);
    EXPECT_EQ(testsupport::central::MD5Hex("soleil").size(), 32u);
}

}  // namespace
