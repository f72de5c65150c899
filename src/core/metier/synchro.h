#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/vente/model.h"
#include "support/error.h"

// The operations that reach the server or maintain the local data: the refresh of
// the reference data, the upload of finished sales, the re-login they need after
// an offline login, the version check, test mode, the reset of a database and the
// upload of the data files.
namespace metier {

// Replaces the reference data with the server's: ErrAPI without server, the
// re-login's error when the session has no token, else the refresh's error
// (logged as well).
support::Error Synchronize();

// Uploads the finished sales held locally: ErrAPI without server, the re-login's
// error when the session has no token, else the joined errors of the pass. A
// pass runs entirely on one database and one server: test mode waits for it.
support::Error SynchronizeVente();

// Logs in to the server again with the session user's login and kept password and
// keeps the new token: ErrNoUser without user, ErrReconnectToContinue when the
// exchange fails or the server refuses (the session is then unchanged).
support::Error reconnect();

struct LastVersion {
    std::string version;  // the newer version, or empty
    bool newer = false;
    support::Error err;
};

// The server's latest version when it differs from this program's.
LastVersion GetLastVersion();

// Switches the store to the test database of the data folder and to the test
// server together, once the test database is ready; a failure changes neither.
support::Error SetTestMode();

// Runs work while no upload pass of the finished sales runs: a pass under way is
// waited for and none starts until work returns, so the database changes only
// through work (moving the data folder copies it this way, then restarts).
support::Error WithoutUploads(const std::function<support::Error()>& work);

// Closes the database and deletes its file in that folder of the data folder.
support::Error ResetDB(const std::string& folder);

// Uploads the data folder's database files: "%w: %w" with ErrSendingData and
// ErrNotConnected when the server does not answer or the re-login fails.
support::Error PostDBFile();

// Whether the server answers now.
bool CheckConnect();

// A point of sale and a user are logged in and the server answers.
bool IsSyncable();

// The number and the list of the point of sale's finished sales not yet uploaded;
// ErrNoUser when no point of sale is logged in.
support::Result<int64_t> CountVentes();
support::Result<std::vector<vente::Model>> GetAllVentes();

}  // namespace metier
