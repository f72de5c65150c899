// Many sales in a row through the screens with the upload task running: the
// resident memory stays flat after the warm-up, no descriptor or thread is
// leaked, every sale reaches the server once, and the program ends cleanly
// (under the sanitizers a report would change its exit code).
// E2E_SOAK_SALES sets the number of sales (60 by default; scripts/soak.sh: 500).
// The warm-up is the first 40 sales: every client has been served once.
#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "records.h"
#include "script.h"
#include "shop.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

int Sales() {
    if (const char* s = std::getenv("E2E_SOAK_SALES")) {
        return std::max(50, std::atoi(s));
    }
    return 60;
}

// Growth allowed after the warm-up. Under AddressSanitizer the resident size
// keeps rising for hundreds of sales while its allocator maps size classes,
// redzones and shadow (about 50 MB over 500 sales, slowing down, where the
// plain build stays within 1 MB): there the figures are printed, not judged.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgeMemory = false;
#else
constexpr bool kJudgeMemory = true;
#endif
constexpr long kGrowthKb = 8 * 1024;

TEST(SoakTest, SalesInARowKeepMemoryDescriptorsAndThreadsFlat) {
    const int sales = Sales();
    const int warmup = 40;
    Shop shop;
    shop.Preferences({{"send_email", false}, {"print_ticket", false}});
    Steps s = Login("marie", "soleil");
    for (int i = 0; i < sales; ++i) {
        if (i == warmup) {
            s += {"rss", "gate warm"};
        }
        // One product each, so that no client goes over its budget; every 11th
        // product is kept for beneficiaries, which not every client is.
        int product = 1 + i % 200;
        if (product % 11 == 0) {
            ++product;
        }
        s += QuickSale(std::to_string(1001 + i % 40), {"p" + std::to_string(product)}, "10", false);
        if (i % 10 == 9) {
            s += {"rss"};
        }
    }
    s += {"rss", "gate done"};
    s += LogoutAndQuit();
    Till::Options opts;
    opts.stepSeconds = 60;
    // Under AddressSanitizer freed memory waits in a quarantine (256 MB by
    // default) that would read as growth: keep it small.
    const char* asan = std::getenv("ASAN_OPTIONS");
    opts.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=4"});
    Till till(shop, s, opts);
    const auto patience = std::chrono::seconds(60 + sales * 3);
    ASSERT_TRUE(till.ToGate("warm", patience)) << till.Failure();
    // Let the uploads of the warm-up sales end before counting.
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), static_cast<size_t>(warmup)));
    const int fds = OpenDescriptors(till.Pid());
    const int threads = Threads(till.Pid());
    till.Open("warm");
    ASSERT_TRUE(till.ToGate("done", patience)) << till.Failure();
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), static_cast<size_t>(sales)));
    const int fdsAfter = OpenDescriptors(till.Pid());
    const int threadsAfter = Threads(till.Pid());
    till.Open("done");
    ASSERT_TRUE(till.Finish(patience)) << till.Failure();
    EXPECT_EQ(till.Exit(), 0);

    ASSERT_GE(till.rss.size(), 2u);
    const long warm = till.rss.front();
    const long end = till.rss.back();
    std::cout << "soak: " << sales << " sales; rss after warm-up " << warm << " kB, at the end " << end
              << " kB; descriptors " << fds << " -> " << fdsAfter << "; threads " << threads << " -> " << threadsAfter
              << "; rss series (kB):";
    for (long r : till.rss) {
        std::cout << " " << r;
    }
    std::cout << std::endl;
    if (kJudgeMemory) {
        EXPECT_LE(end - warm, kGrowthKb) << "resident memory grew by " << (end - warm) << " kB";
    }
    // A request or a finishing task may be under way at either count.
    EXPECT_LE(fdsAfter, fds + 4);
    EXPECT_LE(threadsAfter, threads + 4);

    auto received = ReceivedTickets(shop.server);
    EXPECT_EQ(static_cast<int>(received.size()), sales);
    EXPECT_TRUE(Repeated(received).empty());
    EXPECT_TRUE(WaitUploaded(shop.server, shop.Database(), static_cast<size_t>(sales)));
}

}  // namespace
}  // namespace e2e
