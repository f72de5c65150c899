#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/store/sqlco.h"
#include "support/error.h"

// The steps of the till's start-up that need no window: opening and migrating
// the local database, and the texts of the start-up errors.
namespace natif {

inline constexpr std::string_view MsgOpenDB =
    "Erreur lors de l'ouverture de la base de données.\nLa configuration par défaut a été restaurée.\nMerci de "
    "vérifier vos paramètres";
inline constexpr std::string_view MsgMigrateDB =
    "Erreur lors de la montée de version de la base de données.\nLa configuration par défaut a été restaurée.\n"
    "Merci de vérifier vos paramètres";
inline constexpr std::string_view MsgUpdate = "Erreur durant la mise à jour";

inline constexpr std::string_view FatalResetDB =
    "Erreur critique lors de la réinitialisation de la base de données.\nSi le problème persiste, merci de "
    "contacter le support";
inline constexpr std::string_view FatalOpenDB =
    "Erreur critique lors de l'ouverture de la base de données.\nSi le problème persiste, merci de contacter le "
    "support";
inline constexpr std::string_view FatalCloseDB =
    "Erreur critique lors de la fermeture de la base de données.\nSi le problème persiste, merci de contacter le "
    "support";
inline constexpr std::string_view FatalSaveCrashDB = "Erreur d'enregistrement du fichier db corrompu";
inline constexpr std::string_view FatalMigrateDB =
    "Erreur critique lors de la montée de version de la base de données.\nSi le problème persiste, merci de "
    "contacter le support";
inline constexpr std::string_view FatalSetup =
    "Erreur critique lors du de l'initialisation des dépendances nécessaires.\nSi le problème persiste, merci de "
    "contacter le support";

// Start-ups stopped before anything changes on disk: the database file stays
// where it is, whole, for the next start.
inline constexpr std::string_view FatalDiskFull =
    "Le disque est plein : la base de données ne peut pas être ouverte.\nLe fichier est resté en place. Libérez de "
    "la place sur le disque puis relancez la caisse";
inline constexpr std::string_view FatalReadOnly =
    "Le dossier des données est en lecture seule ou inaccessible : la base de données ne peut pas être ouverte.\n"
    "Le fichier est resté en place. Vérifiez le dossier puis relancez la caisse";
inline constexpr std::string_view FatalDiskIO =
    "Erreur d'entrée-sortie du disque : la base de données ne peut pas être lue.\nLe fichier est resté en place. "
    "Vérifiez le disque puis relancez la caisse";
inline constexpr std::string_view FatalBusyDB =
    "La base de données est utilisée par un autre programme.\nLe fichier est resté en place. Fermez ce programme "
    "puis relancez la caisse";
inline constexpr std::string_view FatalFolderInUse =
    "Une autre caisse utilise déjà ce dossier de données.\nFermez-la avant de lancer celle-ci";
inline constexpr std::string_view FatalFolderLock = "Le dossier de données ne peut pas être verrouillé";
// Added to the start-up errors for each crash copy whose sales came back; its
// arguments are the number of sales and the copy's path.
inline constexpr std::string_view MsgRecoveredSales =
    "%d vente(s) non envoyée(s) récupérée(s) du fichier mis de côté %s.\nElles seront envoyées au serveur.";

// Added to the start-up errors when the configuration file did not decode; its
// arguments are the name it was kept under and the data folder then in use.
inline constexpr std::string_view MsgDamagedConfig =
    "Le fichier de configuration était endommagé : il a été conservé sous le nom %s et la configuration par défaut "
    "a été restaurée.\nDossier de données utilisé : %s";

// A failure start-up cannot recover from: the critical-error page shows it.
struct Fatal {
    std::string message;
    support::Error err;
};

// How many times a busy or locked database is tried, and the pause between two
// tries (on top of SQLite's own busy time-out).
struct OpenRetry {
    int attempts = 3;
    std::function<void()> pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
};

// The database opened and migrated, or the failure that ends start-up.
struct OpenedDB {
    std::shared_ptr<store::Sqlco> db;
    std::optional<Fatal> fatal;
};

// True when the failure only says that another process holds the file for now.
bool IsBusy(const support::Error& err);

// Opens "caisse.db" of the data folder and brings it to the current schema. A
// file that another process holds is tried again after a short pause. Only a
// file that SQLite finds damaged is set aside as "crash_caisse.db" before an
// empty one takes its place; a busy, full, read-only or failing disk stops the
// start and leaves the file alone. Then the unsent sales of the folder's crash
// copies come into the database (RecoverCrashCopies of the store). Recovered
// failures and recovered sales add their text to initErrs.
OpenedDB OpenDatabase(const std::string& dataPath, std::vector<std::string>& initErrs, OpenRetry retry = {});

// Keeps a configuration file that does not decode as "init_cfg.json.bad" and
// restores an empty configuration, saying so in initErrs with the data folder
// then in use.
void CheckConfigFile(std::vector<std::string>& initErrs);

// How long a start waits for the data folder's lock: a till that is being
// replaced (restart, second start) lets it go when its process ends.
struct LockRetry {
    int attempts = 50;
    std::function<void()> pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
};

// Takes the exclusive lock on the data folder's lock file for the rest of the
// process, so that a second till never works on the same folder (another
// computer sharing it, another guard port). The failure that stops the start
// when another till holds it or the folder cannot be locked.
std::optional<Fatal> LockDataFolder(const std::string& dataPath, LockRetry retry = {});

// The exit-signal task's loop: waits for the signal with wait (which ends the
// process when it comes); each failure is logged, then pause runs before the
// next wait. Returns only when keepGoing says so (tests).
void ExitSignalLoop(
    const std::function<support::Error()>& wait, const std::function<void()>& pause,
    const std::function<bool()>& keepGoing = [] { return true; });

}  // namespace natif
