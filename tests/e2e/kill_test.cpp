// The till killed (SIGKILL) at random points of its sales and started again,
// many times: each stored sale is stored once under its own number and reaches
// the server, the baskets being rung up come back parked.
//
// A kill between the server taking a sale and the till deleting it leaves the
// sale in the file: the next start sends it again, unchanged (the upload's
// documented behaviour; the server takes a ticket number once). The test
// allows such a repeat of the same sale and prints how many there were; two
// different sales under one number, or a stored sale never sent, fail it.
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "records.h"
#include "script.h"
#include "shop.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

unsigned Seed() {
    if (const char* s = std::getenv("E2E_SEED")) {
        return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    }
    return std::random_device{}();
}

int Rounds() {
    if (const char* s = std::getenv("E2E_KILL_ROUNDS")) {
        return std::max(1, std::atoi(s));
    }
    return 8;
}

TEST(KillTest, KilledAtRandomPointsLosesNothingAndRepeatsNothing) {
    const unsigned seed = Seed();
    std::cout << "kill test seed " << seed << " (E2E_SEED=" << seed << " replays it)" << std::endl;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Enough clients for a fresh one per sale.
    Shop shop(testsupport::central::Fixture::Sized(300));
    shop.Preferences({{"send_email", false}});

    // Each round: two sales of three products for two fresh clients, killed
    // after a random step past the login.
    const int rounds = Rounds();
    int client = 1000;
    std::map<int, int> ringing;  // client -> rows shown in its basket before the kill, sale not seen finished
    for (int round = 0; round < rounds; ++round) {
        Steps s = Login("marie", "soleil");
        const size_t loggedIn = s.size();
        struct Mark {
            int client;
            int rows;  // 0: the sale was finished
        };
        std::vector<std::pair<size_t, Mark>> marks;  // in step order
        for (int sale = 0; sale < 2; ++sale) {
            const int c = ++client;
            s += OpenClient(std::to_string(c));
            for (int r = 1; r <= 3; ++r) {
                s += Scan("p" + std::to_string(r + 3 * sale + 1), r);
                marks.push_back({s.size(), Mark{c, r}});
            }
            s += Pay({{"", "20"}});
            s += Terminate();
            s += {"wait clientCE"};
            marks.push_back({s.size(), Mark{c, 0}});
        }
        s += LogoutAndQuit();
        std::uniform_int_distribution<size_t> at(loggedIn, s.size() - 2);
        const size_t killAt = at(rng);
        Till till(shop, s);
        ASSERT_TRUE(till.ToStep(killAt)) << till.Failure() << " (round " << round << ")";
        till.Kill();
        for (const auto& [step, m] : marks) {
            if (step > killAt) {
                break;
            }
            if (m.rows > 0) {
                ringing[m.client] = m.rows;
            } else {
                ringing.erase(m.client);
            }
        }
        Stored now = ReadStore(shop.Database());
        EXPECT_TRUE(Repeated(now.tickets).empty()) << "round " << round;
        EXPECT_TRUE(Conflicting(shop.server).empty()) << "round " << round;
    }

    // A last start: the uploads catch up, the parked baskets are there.
    Steps s = Login("marie", "soleil");
    s += {"gate synced"};
    // The parked baskets make the logout ask first.
    s += {"wait clientCE", "key Escape", "dialog retourner au login", "key O", "visible userCE", "click quitButton"};
    Till till(shop, s);
    ASSERT_TRUE(till.ToGate("synced")) << till.Failure();
    const int64_t last = ReadStore(shop.Database()).lastTicket;
    EXPECT_TRUE(shop.server.WaitFor(
        [&] {
            auto r = ReceivedTickets(shop.server);
            return static_cast<int64_t>(std::set<int64_t>(r.begin(), r.end()).size()) >= last - 100;
        },
        60s));
    till.Open("synced");
    ASSERT_TRUE(till.Finish()) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);

    Stored end = ReadStore(shop.Database());
    EXPECT_TRUE(end.tickets.empty());
    std::vector<int64_t> received = ReceivedTickets(shop.server);
    EXPECT_TRUE(Conflicting(shop.server).empty());
    std::set<int64_t> got(received.begin(), received.end());
    for (int64_t t = 101; t <= end.lastTicket; ++t) {
        EXPECT_TRUE(got.count(t)) << "ticket " << t << " stored but never uploaded";
    }
    EXPECT_EQ(static_cast<int64_t>(got.size()), end.lastTicket - 100);
    std::cout << "kill test: " << rounds << " kills, " << got.size() << " sales stored, " << received.size()
              << " uploads received (" << (received.size() - got.size()) << " resent after a kill), "
              << end.unfinished.size() << " baskets parked" << std::endl;
    std::map<int, int> parked;
    for (const Unfinished& u : end.unfinished) {
        EXPECT_EQ(parked.count(static_cast<int>(u.client)), 0u) << "client " << u.client << " parked twice";
        parked[static_cast<int>(u.client)] = u.lines;
    }
    // A basket killed while being rung up is parked with its rows, unless the
    // kill came after the finishing had stored it.
    std::set<int64_t> soldTo;
    for (const auto& sale : shop.server.Sales()) {
        soldTo.insert(sale.vente.value("ClientID", int64_t{0}));
    }
    for (const auto& [c, rows] : ringing) {
        if (soldTo.count(c)) {
            EXPECT_EQ(parked.count(c), 0u) << "client " << c << " sold and still parked";
            continue;
        }
        ASSERT_TRUE(parked.count(c)) << "the basket of client " << c << " was lost";
        EXPECT_GE(parked[c], rows) << "client " << c;
    }
}

}  // namespace
}  // namespace e2e
