/*
 * Keeps the shared state of the sale core: the current client, the waiting list, the store in use,
 * the upload wake-up and the last upload error. Clients, lists and stores are swapped as whole
 * shared pointers, so a reader keeps a consistent object while another thread replaces it.
 */
#include "core/metier/state.h"

#include <atomic>
#include <mutex>

#include "core/metier/fake_store.h"

namespace metier {

CurrentClientRef CurrentClient;
WaitingList ClientsEnAttente;

namespace {

// The client of the innermost ClientScope of this thread, when one is open.
thread_local std::shared_ptr<Client> scopedClient;
// Kept apart from the pointer because a scope may be opened on a null client, which must still
// hide the shared one.
thread_local bool inScope = false;

}  // namespace

std::shared_ptr<Client> CurrentClientRef::load() const {
    if (inScope) {
        return scopedClient;
    }
    return value_.load();
}

// Writes the shared value even inside a scope; on that thread load() goes on giving the scope's
// client until the scope ends.
CurrentClientRef& CurrentClientRef::operator=(std::shared_ptr<Client> client) {
    value_.store(std::move(client));
    return *this;
}

bool CurrentClientRef::CompareExchange(const std::shared_ptr<Client>& expected, std::shared_ptr<Client> desired) {
    // A copy, because a failed exchange overwrites its expected argument. The match is on the
    // pointer, not on the client's content.
    std::shared_ptr<Client> e = expected;
    return value_.compare_exchange_strong(e, std::move(desired));
}

ClientScope::ClientScope(std::shared_ptr<Client> client) : previous_(std::move(scopedClient)), hadPrevious_(inScope) {
    scopedClient = std::move(client);
    inScope = true;
}

// Restores what the constructor saved, so nested scopes must end in reverse order, on the thread
// that opened them.
ClientScope::~ClientScope() {
    scopedClient = std::move(previous_);
    inScope = hadPrevious_;
}

std::shared_ptr<const WaitingList::List> WaitingList::Load() const {
    return value_.load();
}

void WaitingList::Store(List list) {
    std::lock_guard lk(writeMu_);
    Publish(std::move(list));
}

// The caller holds writeMu_. Snapshots already given out keep the old list.
void WaitingList::Publish(List list) {
    value_.store(std::make_shared<const List>(std::move(list)));
}

namespace {

constexpr const char* kVersion = "3.6.0";

std::atomic<std::shared_ptr<Store>>& metierStore() {
    static std::atomic<std::shared_ptr<Store>> store{std::make_shared<FakeStore>()};
    return store;
}

std::mutex syncErrorMu;
support::Error syncError;

}  // namespace

std::shared_ptr<Store> GetStore() {
    return metierStore().load();
}

support::Error Setup(std::shared_ptr<Store> store, const std::string& serverRoot) {
    if (!store) {
        return support::Errorf("erreur store non instancié");
    }
    metierStore().store(store);
    store->SetAPIURL(serverRoot + "/api");
    return {};
}

support::Chan<SyncSignal>& SyncNowChan() {
    // With one slot, requests made while a wake-up is pending merge into it.
    static support::Chan<SyncSignal> syncNow(1);
    return syncNow;
}

void RequestSync() {
    SyncNowChan().TrySend(SyncSignal{});
}

support::Error GetSyncError() {
    std::lock_guard lk(syncErrorMu);
    return syncError;
}

void SetSyncError(support::Error err) {
    std::lock_guard lk(syncErrorMu);
    syncError = std::move(err);
}

std::string GetVersion() {
    return kVersion;
}

}  // namespace metier
