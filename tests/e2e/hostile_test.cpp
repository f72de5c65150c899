// A hostile network between the till and its server: a captive portal answering
// 200 with its own page, redirections (302, 307) of the login and the upload to
// another host, from https down to http, and a certificate that does not
// verify. No sale counts as received unless the server itself took it, no sale
// or password goes to another host, and the cashier is told the exchange
// failed, never that the password is wrong.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "records.h"
#include "script.h"
#include "shop.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Fault = testsupport::CentralServer::Fault;

// The dialog shows it with a capital letter.
constexpr const char* kExchangeFailed = "erreur s'est produite, veuillez réessayer plus tard";
constexpr const char* kPortalPage =
    "<!DOCTYPE html><html><head><title>Wi-Fi</title></head><body><form>Acceptez les conditions</form></body></html>";

enum class Stage { Login, Upload };

struct HostileCase {
    const char* name;
    bool https;  // the shop's server speaks https (the till trusts its certificate)
    Stage stage;
    // The routes that misbehave, given the other host's API base.
    std::function<std::vector<std::pair<std::string, Fault>>(const std::string& elsewhere)> faults;
};

const HostileCase kCases[] = {
    {"PortalPageOnUpload", false, Stage::Upload,
     [](const std::string&) {
         return std::vector<std::pair<std::string, Fault>>{{"GET /status", Fault::Body(kPortalPage)},
                                                           {"POST /vente", Fault::Body(kPortalPage)}};
     }},
    {"Redirect302OnUpload", false, Stage::Upload,
     [](const std::string& elsewhere) {
         return std::vector<std::pair<std::string, Fault>>{
             {"POST /vente", Fault::Redirect(302, elsewhere + "/status")}};
     }},
    {"Redirect307OnUpload", false, Stage::Upload,
     [](const std::string& elsewhere) {
         return std::vector<std::pair<std::string, Fault>>{{"POST /vente", Fault::Redirect(307, elsewhere + "/vente")}};
     }},
    {"Redirect302OnLogin", false, Stage::Login,
     [](const std::string& elsewhere) {
         return std::vector<std::pair<std::string, Fault>>{{"POST /auth", Fault::Redirect(302, elsewhere + "/status")}};
     }},
    {"Redirect307OnLogin", false, Stage::Login,
     [](const std::string& elsewhere) {
         return std::vector<std::pair<std::string, Fault>>{{"POST /auth", Fault::Redirect(307, elsewhere + "/auth")}};
     }},
    {"HttpsToHttpOnUpload", true, Stage::Upload,
     [](const std::string& elsewhere) {
         return std::vector<std::pair<std::string, Fault>>{{"POST /vente", Fault::Redirect(307, elsewhere + "/vente")}};
     }},
    {"HttpsToHttpOnLogin", true, Stage::Login,
     [](const std::string& elsewhere) {
         return std::vector<std::pair<std::string, Fault>>{{"POST /auth", Fault::Redirect(307, elsewhere + "/auth")}};
     }},
};

testsupport::CentralServer::Options ServerOptions(bool https) {
    testsupport::CentralServer::Options o;
    o.tls = https;
    return o;
}

Till::Options TillOptions(const Shop& shop) {
    Till::Options o;
    if (!shop.server.CertificateFile().empty()) {
        o.env = {{"CAISSE_TEST_CA_FILE", shop.server.CertificateFile()}};
    }
    return o;
}

// Client 1002, two products, paid cash, stored.
Steps Sale() {
    Steps s = OpenClient("1002");
    s += Scan("p1", 1);
    s += Scan("p2", 2);
    s += Pay({{"", "20"}});
    s += Terminate();
    s += {"wait clientCE"};
    return s;
}

class HostileServerTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServerTest, NothingLeavesForAnotherHostAndTheSaleIsReceivedOnce) {
    const HostileCase& c = GetParam();
    Shop shop(testsupport::central::Fixture::Demo(), ServerOptions(c.https));
    shop.Preferences({{"send_email", false}});
    testsupport::CentralServer elsewhere;
    ASSERT_FALSE(elsewhere.Start());

    Steps s;
    if (c.stage == Stage::Login) {
        s = {"visible userCE", "gate fault",  "focus userCE",        "focused userCE",
             "key Ctrl+A",     "type marie",  "key Return",          "focused passwordEntry",
             "key Ctrl+A",     "type soleil", "key Return",          std::string("dialog ") + kExchangeFailed,
             "key O",          "gate heal",   "click connectButton", "wait clientCE"};
        s += Sale();
    } else {
        s = Login("marie", "soleil");
        s += {"gate fault"};
        s += Sale();
        s += {"gate heal"};
    }
    s += {"gate uploaded"};
    s += LogoutAndQuit();

    Till till(shop, s, TillOptions(shop));
    ASSERT_TRUE(till.ToGate("fault")) << till.Failure();
    const size_t uploadsBefore = shop.server.Requests("POST /vente").size();
    for (const auto& [route, fault] : c.faults(elsewhere.APIBase())) {
        shop.server.SetFault(route, fault);
    }
    till.Open("fault");
    ASSERT_TRUE(till.ToGate("heal")) << till.Failure();
    if (c.stage == Stage::Upload) {
        // Two passes meet the fault; the sale stays in the till all along.
        EXPECT_TRUE(
            shop.server.WaitFor([&] { return shop.server.Requests("POST /vente").size() >= uploadsBefore + 2; }, 30s));
        const Stored kept = ReadStore(shop.Database());
        EXPECT_EQ(kept.tickets, std::vector<int64_t>{101});
        EXPECT_TRUE(shop.server.Sales().empty());
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
    EXPECT_TRUE(elsewhere.Logins().empty());
    EXPECT_TRUE(elsewhere.Sales().empty());

    shop.server.ClearFaults();
    till.Open("heal");
    ASSERT_TRUE(till.ToGate("uploaded")) << till.Failure();
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), 1));
    till.Open("uploaded");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);

    EXPECT_EQ(ReceivedTickets(shop.server), std::vector<int64_t>{101});
    const Stored end = ReadStore(shop.Database());
    EXPECT_TRUE(end.tickets.empty());
    EXPECT_EQ(end.lastTicket, 101);
    EXPECT_TRUE(elsewhere.Requests().empty());
    EXPECT_TRUE(shop.server.HeaderErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileServerTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A server whose certificate does not verify: the first login on this till
// tells the cashier the exchange failed, not that the password is wrong, and
// nothing reaches the server.
TEST(UntrustedServerTest, FirstLoginIsAFailedExchangeNotAWrongPassword) {
    Shop shop(testsupport::central::Fixture::Demo(), ServerOptions(true));
    shop.Preferences({{"send_email", false}});
    Steps s = {"visible userCE",
               "focus userCE",
               "focused userCE",
               "key Ctrl+A",
               "type marie",
               "key Return",
               "focused passwordEntry",
               "key Ctrl+A",
               "type soleil",
               "key Return",
               std::string("dialog ") + kExchangeFailed,
               "key O",
               "visible userCE",
               "click quitButton"};
    Till till(shop, s);  // without the certificate
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);
    EXPECT_TRUE(shop.server.Requests().empty());
}

}  // namespace
}  // namespace e2e
