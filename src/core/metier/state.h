#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/metier/records.h"
#include "core/metier/store.h"
#include "support/chan.h"
#include "support/error.h"

// The package state of the sale core.
namespace metier {

// The client whose sale is open, or none. Screens run slow calls on worker tasks,
// so the reference is read and replaced as a whole (atomically); an operation
// reads it once and works on that client to its end.
class CurrentClientRef {
public:
    CurrentClientRef() = default;
    CurrentClientRef(const CurrentClientRef&) = delete;
    CurrentClientRef& operator=(const CurrentClientRef&) = delete;

    // The current client; inside a ClientScope of the calling thread, the scope's
    // client.
    std::shared_ptr<Client> load() const;
    operator std::shared_ptr<Client>() const { return load(); }  // NOLINT: read as a plain reference

    CurrentClientRef& operator=(std::shared_ptr<Client> client);
    void reset() { *this = nullptr; }
    // Replaces the client only while it is still expected; false otherwise.
    bool CompareExchange(const std::shared_ptr<Client>& expected, std::shared_ptr<Client> desired);

private:
    std::atomic<std::shared_ptr<Client>> value_;
};

extern CurrentClientRef CurrentClient;

// While it lives, CurrentClient reads as the given client on the calling thread,
// so that the pricing rules an operation calls (tariffs, quotas) work on the client
// the operation started with even when a screen replaces the current client
// meanwhile. Scopes nest.
class ClientScope {
public:
    explicit ClientScope(std::shared_ptr<Client> client);
    ~ClientScope();
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;

private:
    std::shared_ptr<Client> previous_;
    bool hadPrevious_;
};

// The waiting list: parked clients, each with its basket. Readers take a snapshot
// of the whole list; writers replace it as a whole, one at a time.
class WaitingList {
public:
    using List = std::vector<std::shared_ptr<Client>>;

    WaitingList() = default;
    WaitingList(const WaitingList&) = delete;
    WaitingList& operator=(const WaitingList&) = delete;

    std::shared_ptr<const List> Load() const;
    void Store(List list);
    void clear() { Store({}); }
    size_t size() const { return Load()->size(); }
    bool empty() const { return Load()->empty(); }

    // Runs change on a copy of the list and publishes the copy, writers one at a
    // time; gives what change gave.
    template <class F>
    auto Update(F change) {
        std::lock_guard lk(writeMu_);
        List copy = *Load();
        if constexpr (std::is_void_v<decltype(change(copy))>) {
            change(copy);
            Publish(std::move(copy));
        } else {
            auto result = change(copy);
            Publish(std::move(copy));
            return result;
        }
    }

private:
    void Publish(List list);

    std::mutex writeMu_;
    std::atomic<std::shared_ptr<const List>> value_{std::make_shared<const List>()};
};

extern WaitingList ClientsEnAttente;

// The store in use: a FakeStore until Setup installs the real one.
std::shared_ptr<Store> GetStore();

// Makes store the one in use and hands it the API base (root + "/api"). Without a
// store, gives "erreur store non instancié" and changes nothing.
support::Error Setup(std::shared_ptr<Store> store, const std::string& serverRoot);

// An empty wake-up message.
struct SyncSignal {};

// The one-slot wake-up channel of the sales-upload task.
support::Chan<SyncSignal>& SyncNowChan();

// Puts one wake-up into the channel when it has room; never waits.
void RequestSync();

// The last sales-upload error, or none; read and replaced as a whole.
support::Error GetSyncError();
void SetSyncError(support::Error err);

// The program version, "3.6.0".
std::string GetVersion();

// 10^0 .. 10^12, indexed by exponent.
inline constexpr std::array<int64_t, 13> powersOfTen = {1,           10,           100,          1000,      10000,
                                                        100000,      1000000,      10000000,     100000000, 1000000000,
                                                        10000000000, 100000000000, 1000000000000};

}  // namespace metier
