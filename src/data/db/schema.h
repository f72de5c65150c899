#pragma once

#include <string_view>

namespace db {

// The schema script: creates each missing table of the local database, then the
// indexes that the reads need. Run at every opening and every reference-data
// refresh; existing tables and rows are left as they are.
extern const std::string_view InitSQL;

}  // namespace db
