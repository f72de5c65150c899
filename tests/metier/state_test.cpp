/*
 * Exercises the process-wide state of the metier layer: the installed store, the sync wake-up
 * channel, the last sync error, and the fixed constants and errors. This state outlives a single
 * test, so the tests set or drain what they depend on before checking it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/metier/errors.h"
#include "core/metier/state.h"
#include "testsupport/memory_store.h"

namespace {

TEST(Setup, InstallsTheStoreAndHandsItTheApiBase) {
    struct Case {
        const char* root;
        const char* want;
    } cases[] = {
        {"https://caisse.example", "https://caisse.example/api"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080//api"},  // the root is taken as it is
        {"", "/api"},
    };
    for (const auto& c : cases) {
        auto store = std::make_shared<testsupport::MemoryStore>();
        // An Error is true when it holds a failure, so ASSERT_FALSE here means that Setup
        // succeeded.
        ASSERT_FALSE(metier::Setup(store, c.root));
        EXPECT_EQ(store->APIURL(), c.want);
        EXPECT_EQ(metier::GetStore(), store);
    }
}

TEST(Setup, WithoutStoreChangesNothing) {
    auto store = std::make_shared<testsupport::MemoryStore>();
    ASSERT_FALSE(metier::Setup(store, "http://127.0.0.1:1"));
    // The root differs from the first one in its port, so a refused Setup that still passed on its
    // URL would show in the last check.
    const support::Error err = metier::Setup(nullptr, "http://127.0.0.1:2");
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "erreur store non instancié");
    EXPECT_EQ(metier::GetStore(), store);
    EXPECT_EQ(store->APIURL(), "http://127.0.0.1:1/api");
}

TEST(SyncNow, HoldsOneWakeUpAndNeverBlocks) {
    // Another test may have left a wake-up in the shared channel; it is drained so that the counts
    // below start from empty.
    while (metier::SyncNowChan().TryRecv()) {
    }
    metier::RequestSync();
    metier::RequestSync();  // a wake-up is already pending: enough
    metier::RequestSync();
    EXPECT_TRUE(metier::SyncNowChan().TryRecv());
    EXPECT_FALSE(metier::SyncNowChan().TryRecv());
    EXPECT_EQ(metier::SyncNowChan().Capacity(), 1u);
}

TEST(SyncError, ReplacedAsAWholeAcrossThreads) {
    metier::SetSyncError({});
    EXPECT_FALSE(metier::GetSyncError());
    const support::Error a = support::Errorf("%w: %s", metier::ErrAPI, "a");
    const support::Error b = metier::ErrReconnectToContinue;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            metier::SetSyncError(i % 2 ? a : b);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const support::Error e = metier::GetSyncError();
        // The first reads may come before the writer's first store, hence the empty case. Beyond
        // that, a read must give a or b whole; a mix of the two would match neither.
        EXPECT_TRUE(!e || e.SameAs(a) || e.SameAs(b));
    }
    writer.join();
    metier::SetSyncError({});
    EXPECT_FALSE(metier::GetSyncError());
}

TEST(State, VersionAndPowersOfTen) {
    EXPECT_EQ(metier::GetVersion(), "3.6.0");
    ASSERT_EQ(metier::powersOfTen.size(), 13u);
    // The ratios alone would also hold for a table of zeros. The fixed last entry, 10^12 at index
    // 12, settles the rest down to 1 at index 0.
    for (size_t k = 1; k < metier::powersOfTen.size(); ++k) {
        EXPECT_EQ(metier::powersOfTen[k], metier::powersOfTen[k - 1] * 10);
    }
    EXPECT_EQ(metier::powersOfTen[12], 1000000000000);
}

TEST(State, CeilingErrorsAreMadeWithTheFormattedCeiling) {
    EXPECT_EQ(metier::ErrPaiementTooBig.message(), "le montant du paiement ne peut pas dépasser 9999,99 €");
    EXPECT_EQ(metier::ErrTotalPaiementsTooBig.message(),
              "le montant total des paiements ne peut pas dépasser 9999,99 €");
    // Fixed errors are told apart by identity, not by text.
    EXPECT_FALSE(metier::ErrNoClient.Is(support::Error::New("code client non reconnu")));
    EXPECT_FALSE(metier::ErrRemiseNotFloat.Is(metier::ErrMontantNotNumber));
}

}  // namespace
