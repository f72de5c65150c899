/*
 * Runs the exchanges with the central server on behalf of the logged-in session. Most operations
 * take the store, test the connection, obtain a token (logging in again if there is none) and then
 * hand the work to the store. Uploads of sales also share a lock with test mode and with work that
 * must run while no upload is under way.
 */
#include "core/metier/synchro.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/cfg/config.h"
#include "core/cfg/testserver.h"
#include "core/metier/errors.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace metier {

namespace {

// Test mode changes the database and the API base under the exclusive lock, and
// a move of the data folder copies the database under it; an upload pass holds
// it shared, so it never reads sales from one database and sends them to the
// other server, nor deletes a sent sale after the copy was taken.
std::shared_mutex& ModeMutex() {
    static std::shared_mutex mu;
    return mu;
}

// The token, after logging in again when the session has none.
support::Result<std::string> Token() {
    // Only an empty token triggers a new login; one that is present is used as it is.
    std::string token = GetSession().GetToken();
    if (!token.empty()) {
        return token;
    }
    if (auto err = reconnect()) {
        return support::Fail(err);
    }
    return GetSession().GetToken();
}

}  // namespace

// Logs in with the credentials of the session's user, so it needs an earlier login. A refusal and
// a failed call give the same error, and the token is replaced only on success.
support::Error reconnect() {
    Session& session = GetSession();
    const auto user = session.GetCurrentUser();
    if (!user) {
        return ErrNoUser;
    }
    AuthAPIResult r = GetStore()->AuthenticateAPI(user->Login, user->Password);
    if (r.err || !r.accepted) {
        return ErrReconnectToContinue;
    }
    session.SetToken(r.token);
    return {};
}

support::Error Synchronize() {
    const auto store = GetStore();
    if (!store->CheckConnect()) {
        return ErrAPI;
    }
    auto token = Token();
    if (!token) {
        return token.error();
    }
    if (auto err = store->Exec(*token)) {
        support::log::Printf("erreur de synchronisation :  %v", err);
        return err;
    }
    return {};
}

support::Error SynchronizeVente() {
    // Taken before the store is used and held until the upload returns, so SetTestMode and
    // WithoutUploads wait for a running pass to end.
    std::shared_lock lk(ModeMutex());
    const auto store = GetStore();
    if (!store->CheckConnect()) {
        return ErrAPI;
    }
    auto token = Token();
    if (!token) {
        return token.error();
    }
    return store->SynchronizeVente(*token);
}

LastVersion GetLastVersion() {
    auto v = GetStore()->GetLastVersion();
    if (!v) {
        return LastVersion{"", false, v.error()};
    }
    // A plain inequality, not an ordering: with "3.6.0" running, "3.6.1" and "3.5.0" are both
    // reported, while an empty answer or "3.6.0" gives the default result.
    if (!v->empty() && *v != GetVersion()) {
        return LastVersion{*v, true, {}};
    }
    return LastVersion{};
}

support::Error SetTestMode() {
    std::unique_lock lk(ModeMutex());
    const auto store = GetStore();
    // The database is opened first, so a failure leaves the API base unchanged.
    if (auto err = store->OpenTestDB(cfg::GetDataPath())) {
        return err;
    }
    store->SetAPIURL(cfg::GetTestAPIURL());
    return {};
}

// The work runs with the exclusive lock held, so it must not call SynchronizeVente, SetTestMode or
// this function: the mutex is not recursive and the thread would block on itself.
support::Error WithoutUploads(const std::function<support::Error()>& work) {
    std::unique_lock lk(ModeMutex());
    return work();
}

support::Error ResetDB(const std::string& folder) {
    const std::string path = (std::filesystem::path(cfg::GetDataPath()) / folder).string();
    return GetStore()->ResetDB(path);
}

support::Error PostDBFile() {
    const auto store = GetStore();
    if (!store->CheckConnect()) {
        return support::Errorf("%w: %w", ErrSendingData, ErrNotConnected);
    }
    auto token = Token();
    if (!token) {
        // The token's own error is replaced here, so a failed login reads the same as a missing
        // connection.
        return support::Errorf("%w: %w", ErrSendingData, ErrNotConnected);
    }
    return store->PostDBFiles(cfg::GetDataPath(), *token);
}

bool CheckConnect() {
    return GetStore()->CheckConnect();
}

bool IsSyncable() {
    Session& session = GetSession();
    // Tested first, so that no connection check is made when nobody is logged in.
    if (!session.GetCurrentPdv() || !session.GetCurrentUser()) {
        return false;
    }
    return GetStore()->CheckConnect();
}

support::Result<int64_t> CountVentes() {
    const auto pdv = GetSession().GetCurrentPdv();
    // Sales are counted per point of sale, so without one the answer is ErrNoUser rather than a
    // count of 0.
    if (!pdv) {
        return support::Fail(ErrNoUser);
    }
    return GetStore()->CountVentes(pdv->ID);
}

support::Result<std::vector<vente::Model>> GetAllVentes() {
    const auto pdv = GetSession().GetCurrentPdv();
    if (!pdv) {
        return support::Fail(ErrNoUser);
    }
    return GetStore()->GetAllVentes(pdv->ID);
}

}  // namespace metier
