#pragma once

#include <cstdint>
#include <string>

#include "data/store/sqldb.h"

namespace testsupport::sales {

// The first column of a query's row; -1 (or an empty text) and a failure of
// the test when the query fails.
int64_t Int(store::sql::DB& db, const std::string& query);
std::string Text(store::sql::DB& db, const std::string& query);

// What every database of sales must hold, however its writer ended: a sound
// file, and ticket numbers 1..n on the n stored sales without gap or repeat,
// with the counter of sales point 1 on n. Gives n.
int64_t CheckTicketNumbers(store::sql::DB& db);

}  // namespace testsupport::sales
