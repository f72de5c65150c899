#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/error.h"

// What start-up does with database files: telling a damaged file from one that
// is only busy, full or out of reach, and bringing back the unsent sales that
// crash copies of the data folder still hold.
namespace store {

// True when SQLite itself says the file is damaged: the failure is one of its
// damage codes, or, for a failure of no known kind, the file fails its
// integrity check. A busy, full, read-only or failing disk never counts.
bool IsDamaged(const support::Error& failure, const std::string& file);

// The crash copies of a data folder ("crash_caisse.db", "crash_caisse-2.db", ...),
// in name order.
std::vector<std::string> CrashCopies(const std::string& dataPath);

// What the recovery of one crash copy did.
struct CopyRecovery {
    std::string file;
    int64_t sales = 0;  // finished sales taken from the copy into the live database
    support::Error err;
};

// For each crash copy of the data folder: raises the live database's ticket
// counter of every point of sale to the highest number the copy knows (its
// counter and its sales), imports the copy's finished sales into the live file
// (liveFile, already migrated) as finished sales keeping their ticket numbers,
// then removes them from the copy. Each import is recorded in the live file,
// in the same transaction, by point of sale, till, ticket and date, and a sale
// the live file already holds is not imported again. A copy that refuses the
// removal is renamed "imported_..." (SetImportedCopyAside) and never read
// again, so that its sales never come back, even after their upload and a
// reset or a setting aside of the live file; should the renaming fail, the
// record keeps them out while the live file lives. A copy's count is the sales
// this call imported; copies with none imported and no failure are not
// reported.
std::vector<CopyRecovery> RecoverCrashCopies(const std::string& dataPath, const std::string& liveFile);

}  // namespace store
