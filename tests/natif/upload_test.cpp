/*
 * Runs natif::UploadTask against an in-memory store and checks which sync error a pass leaves
 * behind. A pass runs concurrently with the test, so the tests poll for its effects through store
 * call counts or the error itself. The sync error, the session token and the wake channel are
 * reached through free functions of metier and outlive a single task, so the fixture resets the
 * error and the channel. HeldUploadStore freezes a pass halfway to make its intermediate state
 * observable.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "../metier/sale_fixture.h"
#include "core/metier/clients.h"
#include "core/metier/errors.h"
#include "core/metier/ticket.h"
#include "fixture.h"
#include "screens/natif/upload.h"
#include "testsupport/memory_store.h"

namespace {

using namespace std::chrono_literals;

class UploadTaskTest : public metier_test::SaleTest {
protected:
    void SetUp() override {
        SaleTest::SetUp();
        metier::SetSyncError({});
        // Drains wake-ups left by an earlier test: one left over could start an extra pass and
        // break the exact call counts below.
        while (metier::SyncNowChan().TryRecv()) {
        }
    }
    void TearDown() override {
        // Stopped first, so that no pass can set the error after it is cleared or use the store
        // during the base teardown. Some tests have already stopped the task, so Stop has to
        // accept a second call.
        task.Stop();
        metier::SetSyncError({});
        SaleTest::TearDown();
    }
    // Starts the task with a timer that never fires within a test.
    void Start() { task.Start(1h); }
    bool Eventually(const std::function<bool()>& cond) { return natiftest::WaitUntil(cond, 10s); }

    natif::UploadTask task;
};

// The store is never set connected here; the test relies on it starting out disconnected.
TEST_F(UploadTaskTest, FirstPassWithTheServerDownSetsTheAPIError) {
    Clear();  // nobody logged in yet
    Start();
    EXPECT_TRUE(Eventually([] { return metier::GetSyncError().Is(metier::ErrAPI); }));
}

TEST_F(UploadTaskTest, FirstPassWithTheServerUpAndNobodyLoggedInChangesNothing) {
    Clear();
    store->SetConnected(true);
    const support::Error before = support::Error::New("erreur d'un passage précédent");
    metier::SetSyncError(before);
    Start();
    ASSERT_TRUE(Eventually([&] { return store->CallCount("CheckConnect") >= 1; }));
    // The count rises while the pass is still running, so the task is stopped before its outcome
    // is checked.
    task.Stop();
    EXPECT_TRUE(metier::GetSyncError().SameAs(before));
    EXPECT_EQ(store->CallCount("SynchronizeVente"), 0);
}

TEST_F(UploadTaskTest, LoggedInPassUploadsAndClearsTheError) {
    store->SetConnected(true);
    metier::GetSession().SetToken("jeton");
    metier::SetSyncError(metier::ErrAPI);
    Start();
    ASSERT_TRUE(Eventually([&] { return store->CallCount("SynchronizeVente") == 1; }));
    task.Stop();
    EXPECT_FALSE(metier::GetSyncError());
}

TEST_F(UploadTaskTest, UploadFailureBecomesTheSyncError) {
    store->SetConnected(true);
    metier::GetSession().SetToken("jeton");
    const support::Error failed = support::Error::New("remote error vente 4: refus");
    store->FailOn("SynchronizeVente", failed);
    Start();
    // SetUp cleared the error, so whichever one appears here comes from this pass.
    ASSERT_TRUE(Eventually([] { return bool(metier::GetSyncError()); }));
    EXPECT_TRUE(metier::GetSyncError().Is(failed));
}

// A store whose upload waits until the test lets it go on.
class HeldUploadStore : public testsupport::MemoryStore {
public:
    support::Error SynchronizeVente(const std::string& token) override {
        {
            std::unique_lock lk(mu_);
            entered_ = true;
            cv_.notify_all();
            // The wait gives up the mutex, which lets Entered and Release run meanwhile. The
            // predicate also covers a Release that came first, and released_ stays true, so later
            // uploads pass straight through.
            cv_.wait(lk, [&] { return released_; });
        }
        // Called outside the lock; an outcome planned with FailOn is therefore returned only after
        // Release.
        return MemoryStore::SynchronizeVente(token);
    }
    bool Entered() {
        std::lock_guard lk(mu_);
        return entered_;
    }
    void Release() {
        std::lock_guard lk(mu_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool released_ = false;
};

// The last pass's error stays readable while the next pass is under way (a
// failing pass over thousands of sales lasts long), and the pass's own result
// replaces it when it ends.
TEST_F(UploadTaskTest, LastErrorStaysReadableUntilThePassEnds) {
    struct Case {
        std::string name;
        support::Error outcome;  // of the held pass
    };
    const Case cases[] = {
        {"the pass succeeds", {}},
        {"the pass fails", support::Error::New("remote error vente 9: refus")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new store, as a released one no longer holds a pass.
        auto held = std::make_shared<HeldUploadStore>();
        ASSERT_FALSE(metier::Setup(held, "http://127.0.0.1:9"));
        held->SetConnected(true);
        if (c.outcome) {
            held->FailOn("SynchronizeVente", c.outcome);
        }
        metier::GetSession().SetToken("jeton");
        const support::Error before = support::Error::New("remote error vente 4: refus");
        metier::SetSyncError(before);
        natif::UploadTask pass;
        pass.Start(1h);
        ASSERT_TRUE(Eventually([&] { return held->Entered(); }));
        EXPECT_TRUE(metier::GetSyncError().SameAs(before));
        held->Release();
        if (c.outcome) {
            EXPECT_TRUE(Eventually([&] { return metier::GetSyncError().Is(c.outcome); }));
        } else {
            EXPECT_TRUE(Eventually([] { return !metier::GetSyncError(); }));
        }
        pass.Stop();
    }
}

// A finished sale wakes the task at once, long before its timer.
TEST_F(UploadTaskTest, FinishedSaleWakesTheTask) {
    store->SetConnected(true);
    metier::GetSession().SetToken("jeton");
    Start();
    // The first pass must be counted before the sale; with a one-hour timer, a second upload
    // within ten seconds can then only come from a wake-up.
    ASSERT_TRUE(Eventually([&] { return store->CallCount("SynchronizeVente") == 1; }));

    ASSERT_FALSE(metier::StartVente(5));
    ASSERT_FALSE(Add("riz"));
    ASSERT_FALSE(Current()->AddPaiement("Espèces", "10"));
    auto ticket = metier::NewTicket(0);
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(metier::PostVente(*ticket));
    EXPECT_TRUE(Eventually([&] { return store->CallCount("SynchronizeVente") == 2; }));
}

}  // namespace
