// A day at the till: a full sale online, then the same day offline with the
// uploads catching up once the server is back, and test mode on and off.
#include <filesystem>

#include <gtest/gtest.h>

#include "records.h"
#include "script.h"
#include "shop.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The reference data and the sales of the server, as the till receives them.
int Requests(const testsupport::CentralServer& s, const std::string& route) {
    return static_cast<int>(s.Requests(route).size());
}

// Client 1002 pays by card: a 50 % tariff on product 14's category, a tension
// history (product 25 is under tension), e-mail "client1002@exemple.test".
TEST(SaleTest, OnlineSaleParkedTakenBackPaidInTwoModesMailedAndUploadedOnce) {
    Shop shop;
    Steps s = Login("marie", "soleil");
    s += OpenClient(ClientCard(1002));
    s += Weighed("1,5", "p21", 1);
    s += Scan("p14", 2);
    s += Scan("p25", 3);
    s += {"visible tensionBanner"};
    s += Scan("p3", 4);
    // The line of product 25 discounted by half.
    s += {"key Up", "click remise50Button", "dump"};
    // Parked with F6, then taken back by its card on the client screen.
    s += {"key F6", "dialog Voulez-vous mettre la vente en attente ?", "key O", "wait clientCE"};
    s += OpenClient(ClientCard(1002));
    s += {"rows 4", "dump"};
    // 5 EUR by cheque (the mode after cash), 50 EUR cash: change is given back.
    s += Pay({{"Down", "5"}, {"Up", "50"}});
    s += {"text rendu", "text restantDuValue"};
    s += Terminate();
    s += SendEmail();
    s += {"gate uploaded"};
    s += LogoutAndQuit();
    Till till(shop, s);
    ASSERT_TRUE(till.ToGate("uploaded")) << till.Failure();
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 1));
    till.Open("uploaded");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);

    // Online login with the reference data refreshed.
    auto logins = shop.server.Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].accepted);
    EXPECT_GE(Requests(shop.server, "GET /produit"), 1);
    EXPECT_GE(Requests(shop.server, "GET /client/tension"), 1);
    EXPECT_TRUE(shop.server.HeaderErrors().empty());

    // The basket came back from the waiting list as it was parked.
    ASSERT_EQ(till.dumps.size(), 2u);
    EXPECT_EQ(till.dumps[0], till.dumps[1]);
    // Weighed: 1,5 kg; tariffed: the client's 50 % on the category gives half the
    // price; under tension and discounted by half; the totals of the four lines.
    const std::string& basket = till.dumps[0];
    EXPECT_TRUE(Contains(basket, "p21|Carottes 21|1.5|0,38 €|0,19 €|-|0,29 €;")) << basket;
    EXPECT_TRUE(Contains(basket, "p14|Tomates pelées 14|1|4,24 €|2,12 €|-|2,12 €;")) << basket;
    EXPECT_TRUE(Contains(basket, "p25|⚠ Pâtes torsades 25|1|7,53 €|2,51 €|1,25 €|1,25 €;")) << basket;
    EXPECT_TRUE(Contains(basket, " totals 6,51 €|20,91 €|4 articles")) << basket;

    // Paid in two modes with change, stored once, uploaded exactly once.
    ASSERT_FALSE(till.texts.empty());
    EXPECT_TRUE(Contains(till.texts[0], "rendu Rendu ")) << till.texts[0];
    auto received = ReceivedTickets(shop.server);
    ASSERT_EQ(received, std::vector<int64_t>{101});
    const auto sales = shop.server.Sales();
    const auto vente = sales[0].vente;
    EXPECT_EQ(vente["MpChq"], 500) << vente.dump();
    EXPECT_GT(vente["MpEsp"].get<int64_t>(), 0) << vente.dump();
    EXPECT_GT(vente["Rendu"].get<int64_t>(), 0) << vente.dump();
    EXPECT_EQ(sales[0].lignes.size(), 4u);
    Stored stored = ReadStore(shop.Database());
    EXPECT_TRUE(stored.tickets.empty());     // uploaded sales leave the database
    EXPECT_TRUE(stored.unfinished.empty());  // nothing parked is left behind
    EXPECT_EQ(stored.lastTicket, 101);

    // E-mailed once with the client's address.
    auto emails = shop.server.Emails();
    ASSERT_EQ(emails.size(), 1u);
    EXPECT_EQ(emails[0].value("ClientEmail", std::string()), "client1002@exemple.test");
    EXPECT_EQ(emails[0].value("PdvLastTicket", int64_t{0}), 101);
}

// Logged in once online (the local users are stored), the till then sells the
// same day with the server stopped: three sales kept, sent once each when the
// server is back.
TEST(SaleTest, OfflineDayCatchesUpWhenTheServerComesBack) {
    Shop shop;
    shop.Preferences({{"send_email", false}});
    Steps s = Login("marie", "soleil");
    s += {"key Escape", "visible userCE", "gate offline"};
    s += Login("paul", "lune");
    s += QuickSale("1004", {"p1", "p2"}, "20", false);
    s += QuickSale(ClientCard(1005), {"p3"}, "20", false);
    s += QuickSale("1006", {"p4", "p5", "p6"}, "30", false);
    s += {"gate back"};
    s += LogoutAndQuit();
    Till till(shop, s);
    ASSERT_TRUE(till.ToGate("offline")) << till.Failure();
    const int port = shop.server.Port();
    shop.server.Stop();
    till.Open("offline");
    ASSERT_TRUE(till.ToGate("back")) << till.Failure();
    // Offline: the three sales wait in the database with their numbers.
    Stored before = ReadStore(shop.Database());
    EXPECT_EQ(before.tickets, (std::vector<int64_t>{101, 102, 103}));
    EXPECT_TRUE(shop.server.Sales().empty());

    ASSERT_FALSE(shop.server.Start(port));
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 3));
    till.Open("back");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);

    auto logins = shop.server.Logins();
    ASSERT_GE(logins.size(), 2u);  // marie online, then paul's re-login once the server answered
    EXPECT_EQ(logins.back().username, "paul");
    EXPECT_EQ(ReceivedTickets(shop.server), (std::vector<int64_t>{101, 102, 103}));
    EXPECT_TRUE(ReadStore(shop.Database()).tickets.empty());
}

// A receipt for one sale, A4 pages for the next, each printed once on the
// shop's queue.
TEST(PrintingTest, ReceiptThenA4PagesReachTheQueue) {
    Shop shop;
    shop.Preferences({{"send_email", false}});
    Steps s = Login("marie", "soleil");
    s += QuickSale("1002", {"p1", "p2"}, "20", false);
    s += {"gate receipt"};
    s += LogoutAndQuit();
    {
        Till till(shop, s);
        ASSERT_TRUE(till.ToGate("receipt")) << till.Failure();
        auto jobs = shop.sink.WaitFor(1, 30s);
        ASSERT_EQ(jobs.size(), 1u) << shop.cups->ErrorLog();
        EXPECT_TRUE(Contains(jobs[0], "quai des Tanneurs"));
        till.Open("receipt");
        ASSERT_TRUE(till.Finish()) << till.Failure();
        EXPECT_EQ(till.Exit(), 0);
    }
    shop.Preferences({{"send_email", false}, {"ticket_format", "A4"}});
    Till till(shop, s);
    ASSERT_TRUE(till.ToGate("receipt")) << till.Failure();
    auto jobs = shop.sink.WaitFor(2, 30s);
    ASSERT_EQ(jobs.size(), 2u) << shop.cups->ErrorLog();
    EXPECT_EQ(jobs[1].substr(0, 5), "%PDF-");
    till.Open("receipt");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);
    EXPECT_EQ(ReceivedTickets(shop.server), (std::vector<int64_t>{101, 102}));
}

// Test mode, switched on from the settings of the login screen, sends the
// till to the test server and the test database; the next start is back in
// production with the real database untouched.
TEST(SaleTest, TestModeOnThenOffAtTheNextStart) {
    Shop shop;
    shop.Preferences({{"send_email", false}, {"print_ticket", false}});
    testsupport::CentralServer testServer;
    ASSERT_FALSE(testServer.Start());
    Till::Options opts;
    opts.args = {"-testapi", testServer.APIBase()};
    Steps s = {"visible userCE",
               "click menuButton",
               "menu Paramètres",
               "visible testModeButton",
               "click testModeButton",
               "dialog Vous allez passer en mode test.",
               "key O",
               "hidden settingsPopup"};
    s += Login("marie", "soleil");
    s += QuickSale("1002", {"p1"}, "10", false);
    s += {"gate sold"};
    s += LogoutAndQuit();
    {
        Till till(shop, s, opts);
        ASSERT_TRUE(till.ToGate("sold")) << till.Failure();
        EXPECT_TRUE(WaitUploaded(testServer, shop.Data() / "test" / "caisse.db", 1));
        till.Open("sold");
        ASSERT_TRUE(till.Finish()) << till.Failure();
        EXPECT_EQ(till.Exit(), 0);
    }
    EXPECT_EQ(testServer.Logins().size(), 1u);
    EXPECT_TRUE(shop.server.Logins().empty());
    EXPECT_TRUE(shop.server.Sales().empty());
    EXPECT_TRUE(fs::exists(shop.Data() / "test" / "caisse.db"));

    // Next start: production again.
    Steps again = Login("marie", "soleil");
    again += QuickSale("1002", {"p1"}, "10", false);
    again += {"gate sold"};
    again += LogoutAndQuit();
    Till till(shop, again, opts);
    ASSERT_TRUE(till.ToGate("sold")) << till.Failure();
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 1));
    till.Open("sold");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);
    EXPECT_EQ(testServer.Sales().size(), 1u);
    EXPECT_EQ(shop.server.Logins().size(), 1u);
}

}  // namespace
}  // namespace e2e
