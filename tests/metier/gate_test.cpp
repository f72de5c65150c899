// The one owner of the current basket: edits held back while a reload runs on
// another task, the reloaded lines installed on the basket's thread, then the
// held edits, so that nothing scanned meanwhile is lost from the stored sale.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/gate.h"
#include "core/metier/panier.h"
#include "core/metier/ticket.h"
#include "sale_fixture.h"
#include "testsupport/finish.h"
#include "testsupport/held_store.h"

namespace {

using metier_test::SaleTest;
using namespace std::chrono_literals;

class GateTest : public SaleTest {
protected:
    std::shared_ptr<testsupport::MemoryStore> NewStore() override {
        held = std::make_shared<testsupport::HeldStore>();
        return held;
    }

    void SetUp() override {
        SaleTest::SetUp();
        ASSERT_FALSE(metier::StartVente(5));
    }

    // Waits (bounded) until a reload holds its read of the stored lines.
    bool WaitHolding() const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!held->Holding()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    // Pays the basket in cash, finishes the sale and gives the stored sale's
    // product ids, in order.
    std::vector<int64_t> FinishAndReadStored() { return testsupport::FinishAndReadStored(*store, Current()); }

    std::shared_ptr<testsupport::HeldStore> held;
};

TEST_F(GateTest, ACodeScannedDuringAReloadEndsInTheStoredSale) {
    ASSERT_FALSE(Add("riz"));
    held->Hold();
    auto client = Current();
    // The state machine's task: reload, then hand the lines to the basket's thread.
    auto reload = std::async(std::launch::async, [client] {
        metier::PanierEdits.BeginReload();
        return metier::ReloadPanier(client);
    });
    ASSERT_TRUE(WaitHolding());

    // The basket's thread: the scan waits for the reload's end.
    bool added = false;
    EXPECT_FALSE(metier::PanierEdits.Edit([&] { added = !Add("lait"); }));
    EXPECT_TRUE(metier::PanierEdits.Reloading());
    EXPECT_FALSE(added);
    held->Release();
    metier::PanierRecharge reloaded = reload.get();
    ASSERT_FALSE(reloaded.err);
    metier::PanierEdits.EndReload([&] { metier::InstallPanier(reloaded); });
    EXPECT_TRUE(added);
    EXPECT_FALSE(metier::PanierEdits.Reloading());
    ASSERT_EQ(client->Panier->Produits.size(), 2u);
    EXPECT_EQ(client->Panier->ParticipationTotale, 90 + 60);

    EXPECT_EQ(FinishAndReadStored(), (std::vector<int64_t>{12, 13}));
}

TEST_F(GateTest, EditsRunInOrderOnceTheLastOfSeveralReloadsEnds) {
    std::vector<std::string> ran;
    metier::PanierEdits.BeginReload();
    metier::PanierEdits.BeginReload();
    EXPECT_FALSE(metier::PanierEdits.Edit([&] { ran.push_back("a"); }));
    EXPECT_FALSE(metier::PanierEdits.Edit([&] {
        ran.push_back("b");
        // An edit raised from inside an edit runs at once, without waiting on itself.
        EXPECT_TRUE(metier::PanierEdits.Edit([&] { ran.push_back("b2"); }));
    }));
    metier::PanierEdits.EndReload({});
    EXPECT_TRUE(ran.empty());
    metier::PanierEdits.EndReload({});
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "b2"}));
    EXPECT_TRUE(metier::PanierEdits.Edit([&] { ran.push_back("c"); }));
    EXPECT_EQ(ran.back(), "c");
}

TEST_F(GateTest, AReaderWaitsForTheReloadsEnd) {
    ASSERT_FALSE(Add("riz"));
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "10"));
    metier::PanierEdits.BeginReload();
    auto ticket = std::async(std::launch::async, [] { return metier::NewTicket(0); });
    EXPECT_EQ(ticket.wait_for(50ms), std::future_status::timeout);
    // The reload's lines hold one more line, installed on the basket's thread.
    ASSERT_TRUE(
        store->CreateTempVenteD(metier::prodToVenteD(*Current()->Panier->Produits[0], Current()->Panier->VenteID, 0)));
    metier::PanierRecharge reloaded = metier::ReloadPanier(Current());
    metier::PanierEdits.EndReload([&] { metier::InstallPanier(reloaded); });
    auto t = ticket.get();
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(t->Articles.size(), 2u);
}

// A reader waiting while a reload ends sees the basket with every edit the
// reload held back, never between two of them. The windows between held edits
// are short, so the round is repeated many times against one reader task.
TEST(PanierGateTest, AReaderWaitsForTheEditsTheReloadHeld) {
    constexpr int kRounds = 3000;
    constexpr int kEdits = 4;
    metier::PanierGate gate;
    int ran = 0;  // the basket: edits run on this thread, reads on the reader's
    std::atomic<int> asked{0};
    std::atomic<int> waiting{0};
    std::atomic<int> answered{0};
    std::atomic<int> partial{0};
    std::thread reader([&] {
        for (int round = 1; round <= kRounds; ++round) {
            while (asked.load() < round) {
                std::this_thread::yield();
            }
            waiting = round;
            gate.Read([&] {
                if (ran != kEdits) {
                    ++partial;
                }
            });
            answered = round;
        }
    });
    for (int round = 1; round <= kRounds; ++round) {
        ran = 0;
        gate.BeginReload();
        for (int i = 0; i < kEdits; ++i) {
            gate.Edit([&] { ++ran; });
        }
        asked = round;
        while (waiting.load() < round) {
            std::this_thread::yield();
        }
        gate.EndReload({});
        while (answered.load() < round) {
            std::this_thread::yield();
        }
    }
    reader.join();
    EXPECT_EQ(partial, 0) << "reads that saw the basket between held edits, of " << kRounds;
}

// Adds on the basket's thread against reloads looping on another task, each
// reload's lines handed to the basket's thread as the screens do: every line
// added is in the basket, in the stored lines and in the stored sale.
TEST_F(GateTest, AddsAgainstLoopingReloadsLoseNothing) {
    constexpr int kAdds = 60;
    auto client = Current();
    std::mutex mu;
    std::deque<std::function<void()>> posted;  // work for the basket's thread
    std::atomic<bool> stop{false};
    std::thread machine([&] {
        while (!stop) {
            metier::PanierEdits.BeginReload();
            auto reloaded = std::make_shared<metier::PanierRecharge>(metier::ReloadPanier(client));
            std::lock_guard lk(mu);
            posted.push_back([reloaded] { metier::PanierEdits.EndReload([&] { metier::InstallPanier(*reloaded); }); });
        }
    });
    auto runPosted = [&] {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lk(mu);
            work.swap(posted);
        }
        for (auto& w : work) {
            w();
        }
    };
    std::atomic<int> failures{0};
    for (int i = 0; i < kAdds; ++i) {
        // Held edits run later: the code is taken by value.
        metier::PanierEdits.Edit([this, &failures, code = std::string(i % 2 ? "riz" : "lait")] {
            if (Add(code)) {
                ++failures;
            }
        });
        runPosted();
    }
    stop = true;
    machine.join();
    runPosted();
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(metier::PanierEdits.Reloading());
    EXPECT_EQ(client->Panier->Produits.size(), static_cast<size_t>(kAdds));
    EXPECT_EQ(store->GetVentesD(client->Panier->VenteID)->size(), static_cast<size_t>(kAdds));
    EXPECT_EQ(FinishAndReadStored().size(), static_cast<size_t>(kAdds));
}

}  // namespace
