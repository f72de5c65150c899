#pragma once

#include "core/cfg/config.h"
#include "support/error.h"

namespace natif {

// Removes the data folder left behind by a move: when old_data_path names a
// folder other than data_path, its database, test database and preferences go
// (and the folder when it is then empty), and the configuration is written
// again with old_data_path emptied. A folder that cannot be removed is not an
// error; the configuration is written all the same.
support::Error cleanData(const cfg::Config& config);

}  // namespace natif
