#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/metier/records.h"

// Tension alerts: the client's earlier purchases of products under tension,
// fetched from the server on a task of their own when a sale starts, and the
// texts of the basket screen's banner. Client::TensionFor, TensionAlert::Title and
// TensionAlert::Detail are defined with them.
namespace metier {

// Starts the fetch of the client's history on a task of its own when the server
// answers, and returns at once. The task fills this client record (under its
// tension lock) whatever the current client has become meanwhile; a failure is
// logged and leaves the client unchecked.
void fetchTension(const std::shared_ptr<Client>& client);

// A quantity of a purchase: kilograms in their shortest decimal form followed by
// " kg" for a weighed product, else the number of units.
std::string formatQteTension(int64_t quantite, bool venduPoids);

// For tests: waits until every fetch task has ended; false after the time-out.
bool WaitTensionForTest(std::chrono::milliseconds timeout);

}  // namespace metier
