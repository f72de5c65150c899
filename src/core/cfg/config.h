#pragma once

#include <functional>
#include <string>

#include "core/cfg/preferences.h"
#include "support/error.h"
#include "support/json.h"

// The till's configuration file ("init_cfg.json" in the user's configuration
// folder) and the data folder it points to. Every function reads the file
// afresh; reads and writes of the file are serialised within the process and
// every write replaces the file atomically.
namespace cfg {

struct Config {
    std::string CaisseNum;    // caisse_num: the till number as typed
    std::string DataPath;     // data_path: empty means the default data folder
    std::string OldDataPath;  // old_data_path: a previous data folder still to clean

    void DecodeJson(support::json::Decoder& d);
    bool operator==(const Config&) const = default;
};

// The file of the data folder that the running till keeps locked.
inline constexpr const char* kDataFolderLockName = "caisse.lock";

inline const support::Error ErrRemoveFolder = support::Error::New("erreur de suppression du dossier");
// A new data folder inside the one in use would be emptied by the clean-up that
// follows the move.
inline const support::Error ErrDataPathInside =
    support::Error::New("le nouveau dossier de données ne peut pas se trouver dans le dossier de données actuel");

// The configuration file: <user configuration folder>/Tolvinar/init_cfg.json,
// or the bare name "init_cfg.json" when the system gives no such folder.
std::string GetDefaultConfigPath();
// The default data folder: <user configuration folder>/Tolvinar/Data, or "Data".
std::string getDefaultDataPath();

// The configuration as stored; an error when the file cannot be read or decoded.
support::Result<Config> LoadConfig();
// The till number of the file.
support::Result<std::string> GetCaisseNum();
// The data folder in use: data_path of the file, or the default data folder.
std::string GetDataPath();

// The suffix under which a configuration file that does not decode is kept.
inline constexpr const char* kDamagedConfigSuffix = ".bad";
// When the configuration file exists but does not decode: keeps it as
// "init_cfg.json.bad" and writes an empty configuration; true when it did.
support::Result<bool> RestoreDamagedConfig();

// Merges the non-empty fields of newConfig into the stored file; never empties a
// stored field. A stored file that does not decode is kept as "init_cfg.json.bad"
// first.
support::Error SaveConfig(const Config& newConfig);
// Writes the record as it is, empty fields included (the clean-up of an old data
// folder empties old_data_path this way).
support::Error WriteConfig(const Config& config);

// Copies a database file, possibly in use, into a new file (dst is a temporary
// name that SetDataPath then renames into place). The store supplies it: this
// module knows nothing of the database engine.
using DatabaseCopy = std::function<support::Error(const std::string& src, const std::string& dst)>;
// Sets the copier of SetDataPath. Without one the database is copied byte for
// byte, which is sound only while no connection has the file open.
void SetDatabaseCopy(DatabaseCopy copy);

// Moves the data folder to newPath: copies the database, records the move and
// writes the given preferences in the new folder.
support::Error SetDataPath(const std::string& newPath, const Preferences& prefs);
// Points the configuration back to the default data folder and writes the
// default preferences there.
support::Error ResetConfig();
// Removes the database and the test database of the data folder in use, with
// their write-ahead logs, shared indexes and journals.
support::Error RemoveDB();
// Removes the database, the test database and the preferences of a folder,
// then the folder itself when it is empty.
support::Error RemoveDBAndPrefs(const std::string& path);
// Copies one file byte for byte (the copy is created readable by its owner
// only: the files copied hold personal data).
support::Error CopyFile(const std::string& srcPath, const std::string& dstPath);

}  // namespace cfg
