#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/metier/records.h"
#include "core/metier/store.h"
#include "support/chan.h"
#include "support/error.h"

// The package state of the sale core.
namespace metier {

// The client whose sale is open, or none. No lock: each change comes from one user
// action, ordered before the next screen reads it by the screens' event channel.
extern std::shared_ptr<Client> CurrentClient;

// The waiting list: parked clients, each with its basket. Same rule as CurrentClient.
extern std::vector<std::shared_ptr<Client>> ClientsEnAttente;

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
