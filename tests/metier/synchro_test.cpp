/*
 * Follows synchronisation from login to upload against a store double that records its calls and
 * can be told to fail. A login made offline leaves no token, so the next exchange with the server
 * logs in again first, and a refusal there stops it before any data is sent. Further tests cover
 * error reporting, the version check, the switch to test mode and the wake-up channel.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cfg/config.h"
#include "core/cfg/testserver.h"
#include "core/metier/errors.h"
#include "core/metier/login.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/metier/synchro.h"
#include "fixture.h"
#include "testsupport/log_capture.h"

namespace {

using metier_test::MetierTest;

// Adds a point of sale and a user attached to it, but logs nobody in: tests that need a session
// user call OfflineLogin, and the others rely on there being none.
class SynchroTest : public MetierTest {
protected:
    void SetUp() override {
        MetierTest::SetUp();
        metier::Pdv pdv;
        pdv.ID = 2;
        store->AddPdv(pdv);
        metier::User u;
        u.ID = 9;
        u.Login = "marie";
        u.Password = "5eb65d433a752f20d1da4eb86c784c8a";  // secret
        u.PdvID = 2;
        store->AddUser(u);
    }

    // An offline login, then the server comes back.
    void OfflineLogin() {
        // The order matters: the store is offline during Authenticate, so the session gets its
        // user but no token, and it is back online before the code under test runs.
        store->SetConnected(false);
        ASSERT_FALSE(metier::Authenticate("marie", "secret"));
        store->SetConnected(true);
    }
};

TEST_F(SynchroTest, UploadAfterOfflineLoginLogsInAgainFirst) {
    OfflineLogin();
    // The server's user carries no password, so the password check further down would fail if this
    // user replaced the one in the session.
    metier::User u;
    u.Login = "marie";
    store->SetAuthAPI({u, "tok-new", true, {}});
    // Drops the calls made by the login, so that the exact list below holds just those of the
    // upload.
    store->ClearCalls();
    ASSERT_FALSE(metier::SynchronizeVente());
    EXPECT_EQ(metier::GetSession().GetToken(), "tok-new");
    EXPECT_EQ(store->Calls(), (std::vector<std::string>{"CheckConnect", "AuthenticateAPI", "SynchronizeVente"}));
    // The session's user is not replaced: it still holds the typed password.
    EXPECT_EQ(metier::GetSession().GetCurrentUser()->Password, "secret");

    // From now on the token serves without logging in again.
    store->ClearCalls();
    ASSERT_FALSE(metier::SynchronizeVente());
    EXPECT_EQ(store->CallCount("AuthenticateAPI"), 0);
}

TEST_F(SynchroTest, RefusedReLoginUploadsNothing) {
    OfflineLogin();
    store->SetAuthAPI({{}, "", false, {}});
    EXPECT_TRUE(metier::SynchronizeVente().Is(metier::ErrReconnectToContinue));
    // A login call that fails outright ends in the same error as one the server refuses; the text
    // of the failure is not what the caller gets.
    store->FailOn("AuthenticateAPI", support::Error::New("délai"));
    EXPECT_TRUE(metier::Synchronize().Is(metier::ErrReconnectToContinue));
    EXPECT_EQ(store->CallCount("SynchronizeVente"), 0);
    EXPECT_EQ(store->CallCount("Exec"), 0);
    EXPECT_EQ(metier::GetSession().GetToken(), "");
}

TEST_F(SynchroTest, WithoutServerOrUser) {
    store->SetConnected(false);
    // With server and user both absent, the server is reported first; ErrNoUser appears once the
    // store is connected again.
    EXPECT_TRUE(metier::Synchronize().Is(metier::ErrAPI));
    EXPECT_TRUE(metier::SynchronizeVente().Is(metier::ErrAPI));
    store->SetConnected(true);
    EXPECT_TRUE(metier::Synchronize().Is(metier::ErrNoUser));
    EXPECT_TRUE(metier::reconnect().Is(metier::ErrNoUser));
    store->ClearCalls();
    EXPECT_FALSE(metier::IsSyncable());
    EXPECT_EQ(store->CallCount("CheckConnect"), 0);  // IsSyncable asks nothing without user
    EXPECT_TRUE(metier::CountVentes().error().Is(metier::ErrNoUser));
}

TEST_F(SynchroTest, RefreshFailureIsLoggedAndGiven) {
    // A token is enough to get past the login step, even with no user in the session, so the run
    // reaches Exec and its failure.
    metier::GetSession().SetToken("tok");
    const auto failure = support::Error::New("réponse invalide");
    store->FailOn("Exec", failure);
    testsupport::LogCapture log;
    EXPECT_TRUE(metier::Synchronize().Is(failure));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "erreur de synchronisation :  réponse invalide");
}

TEST_F(SynchroTest, PostDBFileOffline) {
    store->SetConnected(false);
    auto err = metier::PostDBFile();
    EXPECT_EQ(err.message(), metier::ErrSendingData.message() + ": " + metier::ErrNotConnected.message());
    EXPECT_TRUE(err.Is(metier::ErrSendingData));
    EXPECT_TRUE(err.Is(metier::ErrNotConnected));

    OfflineLogin();
    // For the file upload, a refused login is reported as ErrNotConnected, unlike in Synchronize
    // and SynchronizeVente, which give ErrReconnectToContinue.
    store->SetAuthAPI({{}, "", false, {}});
    err = metier::PostDBFile();
    EXPECT_TRUE(err.Is(metier::ErrNotConnected));
    EXPECT_FALSE(err.Is(metier::ErrReconnectToContinue));
    EXPECT_EQ(store->CallCount("PostDBFiles"), 0);
}

TEST_F(SynchroTest, LastVersion) {
    // Any non-empty text that differs from the running 3.6.0 counts as newer, with no ordering of
    // versions: 3.5.9 does, and so does 3.6.0 with a trailing space.
    struct Case {
        std::string server;
        bool newer;
    } cases[] = {{"3.6.0", false}, {"", false}, {"3.7.0", true}, {"3.5.9", true}, {"3.6.0 ", true}};
    for (const auto& c : cases) {
        store->SetLastVersion(c.server);
        const auto v = metier::GetLastVersion();
        EXPECT_FALSE(v.err);
        EXPECT_EQ(v.newer, c.newer) << c.server;
        // The version is filled in just when it is newer; otherwise it stays empty.
        EXPECT_EQ(v.version, c.newer ? c.server : "") << c.server;
    }
    store->FailOn("GetLastVersion", support::Error::New("hors ligne"));
    const auto v = metier::GetLastVersion();
    EXPECT_TRUE(v.err);
    EXPECT_FALSE(v.newer);
}

TEST_F(SynchroTest, TestModeSwitchesDatabaseAndServerTogether) {
    const std::string before = store->APIURL();
    // When the test database cannot be opened the server address must stay as it was, or test mode
    // would be half on.
    store->FailOn("OpenTestDB", support::Error::New("disque plein"));
    EXPECT_TRUE(metier::SetTestMode());
    EXPECT_EQ(store->APIURL(), before);
    store->ClearFailures();
    store->ClearCalls();
    ASSERT_FALSE(metier::SetTestMode());
    EXPECT_EQ(store->APIURL(), cfg::GetTestAPIURL());
    // The database is opened before the address is changed, which is why a failed opening leaves
    // nothing to undo.
    EXPECT_EQ(store->Calls(), (std::vector<std::string>{"OpenTestDB", "SetAPIURL"}));
    EXPECT_TRUE(cfg::GetTestAPIURL().starts_with("https://"));
    EXPECT_TRUE(cfg::GetTestAPIURL().ends_with("/api"));
}

TEST_F(SynchroTest, WakeUpHoldsOnePendingSignal) {
    while (metier::SyncNowChan().TryRecv()) {
    }
    metier::RequestSync();
    metier::RequestSync();
    EXPECT_TRUE(metier::SyncNowChan().TryRecv());
    EXPECT_FALSE(metier::SyncNowChan().TryRecv());
}

}  // namespace
