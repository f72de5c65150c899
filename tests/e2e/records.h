#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/central_server.h"

// What the till stored and what the server received, read back after a run.
namespace e2e {

struct Unfinished {
    int64_t client = 0;
    int lines = 0;
};

struct Stored {
    std::vector<int64_t> tickets;        // stored sales still in the database, by ticket number
    std::vector<Unfinished> unfinished;  // parked or open baskets
    int64_t lastTicket = 0;              // the point of sale's ticket counter
};

// Reads the database file (read-only, waiting on a writer's lock).
Stored ReadStore(const std::filesystem::path& db);

// The ticket numbers of the sales the server received, in order of arrival.
std::vector<int64_t> ReceivedTickets(const testsupport::CentralServer& server);

// Waits until the server has received that many different sales and the
// database holds no stored sale any more (each upload ended on both sides).
bool WaitUploaded(const testsupport::CentralServer& server, const std::filesystem::path& db, size_t sales,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The numbers that occur more than once.
std::vector<int64_t> Repeated(std::vector<int64_t> numbers);

// The ticket numbers the server received for two different sales (a sale sent
// again as it was is not one).
std::vector<int64_t> Conflicting(const testsupport::CentralServer& server);

}  // namespace e2e
