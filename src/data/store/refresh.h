#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/client/tarif.h"
#include "core/metier/records.h"
#include "data/store/rows.h"
#include "data/store/sqldb.h"
#include "support/error.h"
#include "support/timeutil.h"

// The reference-data refresh: the eight answers of the central server, all
// downloaded first, then each read and written record by record in turn, all in
// one transaction.
namespace store {

class Sqlco;

namespace jsonrows {
class KeptParser;
}

// A row of the stock table as the server sends it.
struct stockDB {
    int64_t ID = 0;
    int64_t ProduitID = 0;
    int64_t Quantite = 0;
    std::string DLC;   // YYYY-MM-DD or empty
    std::string DLUO;  // YYYY-MM-DD or empty
};

// One reference endpoint: its path, and the reading of its answer with the
// writing of each record as soon as it is read, on the caller's connection
// (inside its transaction). A failure carries the member's decoding message or
// its statement message.
struct ReferenceEndpoint {
    std::string_view path;
    // The body may gain spare room at its end (the reader's padding).
    support::Error (*load)(sql::Conn& conn, std::string& body);
};

// The spare room past an answer's end with which a load never copies the body.
inline constexpr size_t kAnswerSpareBytes = 64;

// The eight endpoints in the order they are downloaded and written.
extern const std::array<ReferenceEndpoint, 8> kReferenceEndpoints;

// While it lives, the endpoints' readers on this thread share one working
// memory, allocated for the first answer and grown only for a larger one,
// instead of allocating (and faulting in) their own for every answer.
class KeptReaderMemory {
public:
    KeptReaderMemory();
    ~KeptReaderMemory();
    KeptReaderMemory(const KeptReaderMemory&) = delete;
    KeptReaderMemory& operator=(const KeptReaderMemory&) = delete;

private:
    std::unique_ptr<jsonrows::KeptParser> kept_;
};

// A stock date: NULL for an empty or blank text or one that is not exactly
// YYYY-MM-DD, else that day at midnight UTC.
std::optional<support::Time> parseDateNullable(std::string_view text);

// Raises the ticket counters to the server's last ticket numbers and adds the
// missing ones, on the caller's connection.
support::Error mergeTicketCounter(sql::Conn& conn);

// Where the time of one refresh went, in seconds.
struct RefreshTimings {
    double transfer = 0;  // downloading the answers and setting them aside
    double insert = 0;    // dropping and creating the tables, reading the answers back and writing their rows
    double index = 0;     // building the indexes, merging the counters, committing
};

// Exec's work, with its timings when asked for.
support::Error RefreshReferenceData(Sqlco& store, const std::string& token, RefreshTimings* timings);

}  // namespace store
