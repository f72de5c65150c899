#include "core/metier/state.h"

#include <atomic>
#include <mutex>

#include "core/metier/fake_store.h"

namespace metier {

std::shared_ptr<Client> CurrentClient;
std::vector<std::shared_ptr<Client>> ClientsEnAttente;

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
