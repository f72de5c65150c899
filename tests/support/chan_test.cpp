/*
 * Checks the channel's blocking, non-blocking and timed operations, closing, and Select over
 * several channels. Most tests start a thread that blocks, use Eventually to wait until the
 * channel counts it as waiting, and then act from the main thread, which fixes the order without
 * sleeps. Values written by a thread are asserted after its join, or are atomics. The rule behind
 * many cases is that an unbuffered channel hands a value to a receiver that is already waiting and
 * never stores it.
 */
#include "support/chan.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace support {
namespace {

using namespace std::chrono_literals;

// Waits until the condition holds, at most a generous deadline.
bool Eventually(const std::function<bool()>& cond) {
    // The deadline matters only when a test is failing. Normally the loop ends as soon as the
    // condition holds, so a long limit costs nothing and tolerates slow machines.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(Chan, UnbufferedSendBlocksUntilTaken) {
    Chan<int> ch(0);
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        ch.Send(7);
        sent = true;
    });
    // The waiting count proves that the sender is really blocked inside Send. Checking the flag
    // without this could pass merely because the thread had not started.
    ASSERT_TRUE(Eventually([&] { return ch.WaitingSenders() == 1; }));
    EXPECT_FALSE(sent.load()) << "a send on an unbuffered channel must wait for a receiver";
    EXPECT_EQ(ch.Recv(), 7);
    // Recv may return before the sender has stored its flag, so the join has to come before the
    // next check.
    sender.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(ch.WaitingSenders(), 0u);
}

TEST(Chan, TrySendOnUnbufferedNeedsAWaitingReceiver) {
    Chan<int> ch(0);
    EXPECT_FALSE(ch.TrySend(1));
    std::optional<int> got;
    std::thread receiver([&] { got = ch.Recv(); });
    ASSERT_TRUE(Eventually([&] { return ch.WaitingReceivers() == 1; }));
    // Success means that the value is already assigned to the waiting receiver, even if its thread
    // has not woken up. That is why the next try must fail at once.
    EXPECT_TRUE(ch.TrySend(2));
    // One receiver takes one value: a second try finds nobody.
    EXPECT_FALSE(ch.TrySend(3));
    receiver.join();
    EXPECT_EQ(got, 2);
    EXPECT_EQ(ch.TryRecv(), std::nullopt);
}

TEST(Chan, OneSlotChannelDropsSecondTrySend) {
    Chan<int> ch(1);
    EXPECT_TRUE(ch.TrySend(1));
    EXPECT_FALSE(ch.TrySend(2));
    EXPECT_EQ(ch.TryRecv(), 1);
    EXPECT_EQ(ch.TryRecv(), std::nullopt);
    // Taking the value has freed the slot, so the channel accepts one again.
    EXPECT_TRUE(ch.TrySend(3));
}

TEST(Chan, RecvForTellsATimeOutFromAClose) {
    Chan<std::string> ch(1);
    const auto start = std::chrono::steady_clock::now();
    auto r = ch.RecvFor(30ms);
    // A timeout and a close both compare equal to nullopt; only the status tells them apart.
    EXPECT_EQ(r, std::nullopt);
    EXPECT_TRUE(r.timedOut());
    EXPECT_FALSE(r.closed());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    ch.Send("x");
    r = ch.RecvFor(30ms);
    EXPECT_EQ(r, "x");
    EXPECT_EQ(r.status, RecvStatus::Value);

    // A value sent before the close is still delivered, then the close shows at once.
    ch.Send("y");
    ch.Close();
    EXPECT_EQ(ch.RecvFor(10s), "y");
    const auto closedAt = std::chrono::steady_clock::now();
    // The 10 s limit is far above the 5 s bound checked below, so a call that waited out its time
    // instead of noticing the close would fail.
    r = ch.RecvFor(10s);
    EXPECT_TRUE(r.closed());
    EXPECT_FALSE(r.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - closedAt, 5s);
}

TEST(Chan, RecvForWokenByACloseReportsIt) {
    // A "wake every 30 s or on a signal" loop must be able to stop once the
    // channel is closed instead of spinning.
    Chan<int> wake(1);
    std::atomic<int> rounds{0};
    std::thread loop([&] {
        while (true) {
            auto r = wake.RecvFor(30s);
            if (r.closed()) {
                return;
            }
            ++rounds;
        }
    });
    ASSERT_TRUE(Eventually([&] { return wake.WaitingReceivers() == 1; }));
    wake.Close();
    loop.join();
    // Zero rounds shows that the close itself ended the wait. A timeout or a value would have
    // counted a round first.
    EXPECT_EQ(rounds.load(), 0);
}

TEST(Chan, CloseWakesReceiversAndSenders) {
    Chan<int> ch(0);
    std::thread receiver([&] { EXPECT_EQ(ch.Recv(), std::nullopt); });
    ASSERT_TRUE(Eventually([&] { return ch.WaitingReceivers() == 1; }));
    ch.Close();
    receiver.join();
    EXPECT_FALSE(ch.Send(1));

    Chan<int> blocked(0);
    // The start value -1 means that Send has not returned, so 0 can only come from a Send that
    // reported failure.
    std::atomic<int> result{-1};
    std::thread sender([&] { result = blocked.Send(1) ? 1 : 0; });
    ASSERT_TRUE(Eventually([&] { return blocked.WaitingSenders() == 1; }));
    blocked.Close();
    sender.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(Chan, SelectTakesWhicheverIsReady) {
    Chan<int> a(0);
    Chan<std::string> b(1);
    std::string seen;
    std::thread sender([&] { a.Send(5); });
    Select sel;
    sel.Recv(a, [&](std::optional<int> v) { seen = "a" + std::to_string(*v); })
        .Recv(b, [&](std::optional<std::string> v) { seen = "b" + *v; });
    // Wait returns the position of the case in the order it was added, here 0 for a. Nothing is in
    // b yet, so the result does not depend on timing.
    EXPECT_EQ(sel.Wait(), 0u);
    sender.join();
    EXPECT_EQ(seen, "a5");

    b.TrySend("k");
    // The same Select is used again, so its cases must stay registered after a Wait.
    EXPECT_EQ(sel.Wait(), 1u);
    EXPECT_EQ(seen, "bk");

    EXPECT_EQ(sel.WaitFor(20ms), std::nullopt);
}

TEST(Chan, SelectOnSeveralUnbufferedIsOneReceiver) {
    Chan<int> a(0);
    Chan<int> b(0);
    std::optional<size_t> chosen;
    std::optional<int> got;
    std::thread waiter([&] {
        Select sel;
        sel.Recv(a, [&](std::optional<int> v) { got = v; }).Recv(b, [&](std::optional<int> v) { got = v; });
        chosen = sel.Wait();
    });
    // One Select counts as a waiting receiver on both channels at once, although it can take only
    // one value. The first delivery must therefore withdraw it from the other channel.
    ASSERT_TRUE(Eventually([&] { return a.WaitingReceivers() == 1 && b.WaitingReceivers() == 1; }));
    EXPECT_TRUE(b.TrySend(2));
    // The Select already holds a value: nobody waits on a any more.
    EXPECT_FALSE(a.TrySend(1));
    waiter.join();
    EXPECT_EQ(chosen, 1u);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(a.TryRecv(), std::nullopt) << "a value reported as delivered must not be left behind";
    EXPECT_EQ(b.TryRecv(), std::nullopt);
}

TEST(Chan, SelectAndRecvBothWaitingEachGetOneValue) {
    Chan<int> a(0);
    Chan<int> b(0);
    std::optional<int> bySelect;
    std::optional<int> byRecv;
    std::thread selecting([&] {
        Select sel;
        sel.Recv(a, [&](std::optional<int> v) { bySelect = v; }).Recv(b, [&](std::optional<int> v) { bySelect = v; });
        sel.Wait();
    });
    ASSERT_TRUE(Eventually([&] { return a.WaitingReceivers() == 1; }));
    std::thread receiving([&] { byRecv = a.Recv(); });
    // Both receivers must be queued before the first send, or the second TrySend could find
    // nobody.
    ASSERT_TRUE(Eventually([&] { return a.WaitingReceivers() == 2; }));
    EXPECT_TRUE(a.TrySend(10));
    EXPECT_TRUE(a.TrySend(11));
    EXPECT_FALSE(a.TrySend(12));
    EXPECT_FALSE(b.TrySend(13));
    selecting.join();
    receiving.join();
    // Either receiver may get either value, so only the sum is fixed: 10 + 11 = 21. A doubled or
    // lost value would break it.
    EXPECT_EQ(*bySelect + *byRecv, 21);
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
    // The loop takes exactly 4 * 200 = 800 values. With fewer, a producer would stay blocked in
    // Send and its join would never return.
    for (int i = 0; i < 4 * kPer; ++i) {
        total += *ch.Recv();
    }
    for (auto& t : producers) {
        t.join();
    }
    EXPECT_EQ(total, 4 * kPer);
}

TEST(Chan, TrySendersAndSelectsNeverStrandAValue) {
    // Two channels, each fed by a task that only tries; one task selects over both.
    // Every value reported as delivered must reach the selecting task.
    Chan<int> a(0);
    Chan<int> b(0);
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    auto feed = [&](Chan<int>& ch) {
        while (!stop) {
            if (ch.TrySend(1)) {
                ++delivered;
            }
            std::this_thread::yield();
        }
    };
    // std::ref is needed because std::thread copies its arguments, while feed has to work on the
    // shared channel.
    std::thread fa(feed, std::ref(a));
    std::thread fb(feed, std::ref(b));
    int received = 0;
    Select sel;
    sel.Recv(a, [&](std::optional<int> v) { received += v.value_or(0); }).Recv(b, [&](std::optional<int> v) {
        received += v.value_or(0);
    });
    for (int i = 0; i < 300; ++i) {
        sel.Wait();
    }
    stop = true;
    fa.join();
    fb.join();
    EXPECT_EQ(received, 300);
    // The counts are compared only after the joins, because a feeder may raise its counter after
    // the Select has already returned. Once the last Wait is over nobody is receiving, so further
    // tries fail and add nothing.
    EXPECT_EQ(delivered.load(), received);
}

}  // namespace
}  // namespace support
