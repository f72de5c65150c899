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

// Starts a task of its own and returns at once: the task asks whether the
// server answers and, when it does, fetches the client's history. It fills this
// client record (under its tension lock) whatever the current client has become
// meanwhile; a silent server leaves the client unchecked without a word, a
// failed fetch is logged and leaves it unchecked.
void fetchTension(const std::shared_ptr<Client>& client);

// A quantity of a purchase: kilograms in their shortest decimal form followed by
// " kg" for a weighed product, else the number of units.
std::string formatQteTension(int64_t quantite, bool venduPoids);

// For tests: waits until every fetch task has ended; false after the time-out.
bool WaitTensionForTest(std::chrono::milliseconds timeout);

}  // namespace metier
