#include "support/chan.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace support {
namespace {

using namespace std::chrono_literals;

TEST(Chan, UnbufferedSendBlocksUntilTaken) {
    Chan<int> ch(0);
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        ch.Send(7);
        sent = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sent.load()) << "a send on an unbuffered channel must wait for a receiver";
    EXPECT_EQ(ch.Recv(), 7);
    sender.join();
    EXPECT_TRUE(sent.load());
}

TEST(Chan, TrySendOnUnbufferedNeedsAWaitingReceiver) {
    Chan<int> ch(0);
    EXPECT_FALSE(ch.TrySend(1));
    std::optional<int> got;
    std::thread receiver([&] { got = ch.Recv(); });
    // Retry until the receiver is blocked in Recv.
    while (!ch.TrySend(2)) {
        std::this_thread::sleep_for(1ms);
    }
    receiver.join();
    EXPECT_EQ(got, 2);
}

TEST(Chan, OneSlotChannelDropsSecondTrySend) {
    Chan<int> ch(1);
    EXPECT_TRUE(ch.TrySend(1));
    EXPECT_FALSE(ch.TrySend(2));
    EXPECT_EQ(ch.TryRecv(), 1);
    EXPECT_EQ(ch.TryRecv(), std::nullopt);
    EXPECT_TRUE(ch.TrySend(3));
}

TEST(Chan, RecvForTimesOut) {
    Chan<std::string> ch(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ch.RecvFor(30ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    ch.Send("x");
    EXPECT_EQ(ch.RecvFor(30ms), "x");
}

TEST(Chan, CloseWakesReceiversAndSenders) {
    Chan<int> ch(0);
    std::thread receiver([&] { EXPECT_EQ(ch.Recv(), std::nullopt); });
    std::this_thread::sleep_for(20ms);
    ch.Close();
    receiver.join();
    EXPECT_FALSE(ch.Send(1));
}

TEST(Chan, SelectTakesWhicheverIsReady) {
    Chan<int> a(0);
    Chan<std::string> b(1);
    std::string seen;
    std::thread sender([&] { a.Send(5); });
    Select sel;
    sel.Recv(a, [&](std::optional<int> v) { seen = "a" + std::to_string(*v); })
        .Recv(b, [&](std::optional<std::string> v) { seen = "b" + *v; });
    EXPECT_EQ(sel.Wait(), 0u);
    sender.join();
    EXPECT_EQ(seen, "a5");

    b.TrySend("k");
    EXPECT_EQ(sel.Wait(), 1u);
    EXPECT_EQ(seen, "bk");

    EXPECT_EQ(sel.WaitFor(20ms), std::nullopt);
}

TEST(Chan, ManyProducersNothingLost) {
    Chan<int> ch(0);
    constexpr int kPer = 200;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < kPer; ++i) {
                ch.Send(1);
            }
        });
    }
    int total = 0;
    for (int i = 0; i < 4 * kPer; ++i) {
        total += *ch.Recv();
    }
    for (auto& t : producers) {
        t.join();
    }
    EXPECT_EQ(total, 4 * kPer);
}

}  // namespace
}  // namespace support
