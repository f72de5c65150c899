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
// file that another process holds is tried again after a short pause; a file
// that fails to open or to migrate is kept as "crash_caisse.db" before an empty
// one takes its place. Recovered failures add their text to initErrs.
OpenedDB OpenDatabase(const std::string& dataPath, std::vector<std::string>& initErrs, OpenRetry retry = {});

// The exit-signal task's loop: waits for the signal with wait (which ends the
// process when it comes); each failure is logged, then pause runs before the
// next wait. Returns only when keepGoing says so (tests).
void ExitSignalLoop(
    const std::function<support::Error()>& wait, const std::function<void()>& pause,
    const std::function<bool()>& keepGoing = [] { return true; });

}  // namespace natif
