// The till stopped by SIGTERM (a desktop session's log-out) or SIGINT right after a sale
// is finished with F8, many times: each stop is a clean quit (exit code 0), the
// upload under way is settled before the database closes, and in the end every
// stored sale has reached the server exactly once; a basket the stop caught
// before it was stored is parked, never lost.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "records.h"
#include "script.h"
#include "shop.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Fault = testsupport::CentralServer::Fault;

int Rounds() {
    if (const char* s = std::getenv("E2E_STOP_ROUNDS")) {
        return std::max(1, std::atoi(s));
    }
    return 10;
}

TEST(StopTest, SigtermRightAfterF8SendsEverySaleExactlyOnce) {
    Shop shop(testsupport::central::Fixture::Sized(300));
    // Each upload stays in flight a while, well within the request time-out, so
    // that the stop meets it.
    shop.Preferences({{"send_email", false}, {"req_timeout", 5}});
    shop.server.SetFault("POST /vente", Fault::Slow(300ms));

    const int rounds = Rounds();
    std::vector<int> clients;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int client = 1001 + round;
        clients.push_back(client);
        Steps s = Login("marie", "soleil");
        s += OpenClient(std::to_string(client));
        s += Scan("p2", 1);
        s += Scan("p3", 2);
        s += Pay({{"", "20"}});
        s += Terminate();
        s += {"gate never"};
        const size_t uploads = shop.server.Requests("POST /vente").size();
        const int64_t lastTicket = std::filesystem::exists(shop.Database()) ? ReadStore(shop.Database()).lastTicket : 0;
        Till till(shop, s);
        ASSERT_TRUE(till.ToStep(s.size() - 1)) << till.Failure();
        // The stop comes while this sale's upload is under way, as soon as the
        // sale is stored, or as soon as "Oui" was pressed.
        if (round % 3 == 0) {
            EXPECT_TRUE(shop.server.WaitFor([&] { return shop.server.Requests("POST /vente").size() > uploads; }, 20s));
        } else if (round % 3 == 1) {
            EXPECT_TRUE(shop.server.WaitFor([&] { return ReadStore(shop.Database()).lastTicket > lastTicket; }, 20s));
        }
        // SIGINT (a Ctrl+C in a terminal) takes the same road, now and then.
        ASSERT_EQ(::kill(till.Pid(), round % 4 == 3 ? SIGINT : SIGTERM), 0);
        EXPECT_EQ(till.Exit(30s), 0);
        // Whatever the server took is gone from the till.
        std::set<int64_t> received;
        EXPECT_TRUE(shop.server.WaitFor(
            [&] { return shop.server.Sales().size() >= shop.server.Requests("POST /vente").size(); }, 5s));
        for (int64_t t : ReceivedTickets(shop.server)) {
            received.insert(t);
        }
        for (int64_t t : ReadStore(shop.Database()).tickets) {
            EXPECT_EQ(received.count(t), 0u) << "ticket " << t << " received and still waiting in the till";
        }
    }

    // A last start: the uploads catch up; SIGTERM ends it too.
    Steps s = Login("marie", "soleil");
    s += {"gate never"};
    Till till(shop, s);
    ASSERT_TRUE(till.ToGate("never")) << till.Failure();
    EXPECT_TRUE(shop.server.WaitFor([&] { return ReadStore(shop.Database()).tickets.empty(); }, 60s));
    ASSERT_EQ(::kill(till.Pid(), SIGTERM), 0);
    EXPECT_EQ(till.Exit(30s), 0);

    const Stored end = ReadStore(shop.Database());
    EXPECT_TRUE(end.tickets.empty());
    const std::vector<int64_t> received = ReceivedTickets(shop.server);
    EXPECT_TRUE(Repeated(received).empty()) << "sales received twice";
    EXPECT_TRUE(Conflicting(shop.server).empty());
    const std::set<int64_t> got(received.begin(), received.end());
    for (int64_t t = 101; t <= end.lastTicket; ++t) {
        EXPECT_TRUE(got.count(t)) << "ticket " << t << " stored but never received";
    }
    EXPECT_EQ(static_cast<int64_t>(got.size()), end.lastTicket - 100);

    // Each round's basket was either sold or is parked.
    std::set<int64_t> soldTo;
    for (const auto& sale : shop.server.Sales()) {
        soldTo.insert(sale.vente.value("ClientID", int64_t{0}));
    }
    std::set<int64_t> parked;
    for (const Unfinished& u : end.unfinished) {
        parked.insert(u.client);
    }
    for (int c : clients) {
        EXPECT_TRUE(soldTo.count(c) || parked.count(c)) << "the basket of client " << c << " was lost";
    }
    std::cout << "stop test: " << rounds << " stops, " << got.size() << " sales received, " << parked.size()
              << " baskets parked" << std::endl;
}

}  // namespace
}  // namespace e2e
