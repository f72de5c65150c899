/*
 * Takes the till's data folder from lock to usable database, sorting failures into two kinds: a
 * Fatal that ends the start, and texts added to initErrs while the start goes on. OpenDatabase
 * opens with retries, migrates, then recovers sales; at both of the first two steps, the store's
 * damage check decides whether the file is replaced or left in place. The configuration check, the
 * folder lock and the signal loop are separate steps that share no state with it.
 */
#include "screens/natif/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/cfg/config.h"
#include "data/store/recover.h"
#include "support/files.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace natif {

using support::Error;

// Tests the error kind first, then SQLite's own wording for errors that carry only text. No error
// counts as not busy.
bool IsBusy(const Error& err) {
    if (!err) {
        return false;
    }
    if (err.Is(store::sql::ErrBusy)) {
        return true;
    }
    const std::string& text = err.message();
    return text.find("database is locked") != std::string::npos ||
           text.find("database table is locked") != std::string::npos ||
           text.find("database is busy") != std::string::npos;
}

namespace {

// The attempts include the first open: 3 allows three opens with two pauses between them, and 1 or
// less still opens once. An error other than busy ends the loop at once.
support::Result<std::shared_ptr<store::Sqlco>> OpenWithRetry(const std::string& dataPath, const OpenRetry& retry) {
    auto db = store::OpenDB(dataPath);
    for (int i = 1; !db && IsBusy(db.error()) && i < retry.attempts; ++i) {
        if (retry.pause) {
            retry.pause();
        }
        db = store::OpenDB(dataPath);
    }
    return db;
}

// Sets the damaged file aside (when there is one) and opens an empty database.
OpenedDB Replace(const std::string& dataPath) {
    std::error_code ec;
    const auto file = std::filesystem::path(dataPath) / store::kDBFileName;
    // The link itself is examined, not its target, so a dangling link also counts as a file to set
    // aside.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        if (auto err = store::SaveErrorDBFile(dataPath)) {
            return {nullptr, Fatal{std::string(FatalSaveCrashDB), err}};
        }
    }
    // The reset comes only after the damaged file was set aside or found absent; a failed save
    // returns earlier, leaving this step undone.
    if (auto err = cfg::RemoveDB()) {
        return {nullptr, Fatal{std::string(FatalResetDB), err}};
    }
    auto db = store::OpenDB(dataPath);
    if (!db) {
        return {nullptr, Fatal{std::string(FatalOpenDB), db.error()}};
    }
    return {*db, std::nullopt};
}

// The failure that stops a start on a file that is not damaged: the text says
// what is in the way when it is known, else the step's own text.
Fatal Stop(std::string_view stepText, const Error& err) {
    // The first matching kind wins and replaces the step's text. A migration that fails on a full
    // disk shows FatalDiskFull, not FatalMigrateDB; the original error is kept either way.
    std::string_view text = stepText;
    if (err.Is(store::sql::ErrFull)) {
        text = FatalDiskFull;
    } else if (err.Is(store::sql::ErrReadOnly) || err.Is(store::sql::ErrCantOpen)) {
        text = FatalReadOnly;
    } else if (err.Is(store::sql::ErrIO)) {
        text = FatalDiskIO;
    } else if (err.Is(store::sql::ErrBusy)) {
        text = FatalBusyDB;
    }
    return Fatal{std::string(text), err};
}

// Brings the unsent sales of the folder's crash copies into the live database.
void RecoverSales(const std::string& dataPath, std::vector<std::string>& initErrs) {
    const std::string live = (std::filesystem::path(dataPath) / store::kDBFileName).string();
    // A copy can report both an error and some sales, so the two tests are independent: a failure
    // after 3 recovered sales is logged, and the 3 are still announced. No failure here stops the
    // start.
    for (const store::CopyRecovery& r : store::RecoverCrashCopies(dataPath, live)) {
        if (r.err) {
            support::log::Printf("récupération des ventes de %s : %v", r.file, r.err);
        }
        if (r.sales > 0) {
            support::log::Printf("%d vente(s) récupérée(s) de %s", r.sales, r.file);
            initErrs.push_back(support::Sprintf(MsgRecoveredSales, r.sales, r.file));
        }
    }
}

}  // namespace

OpenedDB OpenDatabase(const std::string& dataPath, std::vector<std::string>& initErrs, OpenRetry retry) {
    const std::string file = (std::filesystem::path(dataPath) / store::kDBFileName).string();
    OpenedDB out;
    auto db = OpenWithRetry(dataPath, retry);
    if (!db) {
        support::log::Line(db.error().message());
        // Only damage leads on to Replace; any other failure returns with the file untouched.
        if (!store::IsDamaged(db.error(), file)) {
            return {nullptr, Stop(FatalOpenDB, db.error())};
        }
        initErrs.emplace_back(MsgOpenDB);
        out = Replace(dataPath);
        if (out.fatal) {
            return out;
        }
    } else {
        out.db = *db;
    }

    if (auto err = out.db->Migrate()) {
        support::log::Line(err.message());
        // The connection is closed before the file is checked for damage and perhaps set aside. If
        // closing fails, the start ends without touching the file.
        if (auto closeErr = store::CloseDB(*out.db)) {
            return {nullptr, Fatal{std::string(FatalCloseDB), closeErr}};
        }
        if (!store::IsDamaged(err, file)) {
            return {nullptr, Stop(FatalMigrateDB, err)};
        }
        initErrs.emplace_back(MsgMigrateDB);
        out = Replace(dataPath);
        if (out.fatal) {
            return out;
        }
        // The replacement database gets one migration only. A second failure is final, which
        // prevents an endless cycle of replacements; a close error is merely logged so that the
        // migration error is the one returned.
        if (auto again = out.db->Migrate()) {
            if (auto closeErr = store::CloseDB(*out.db)) {
                support::log::Line(closeErr.message());
            }
            return {nullptr, Fatal{std::string(FatalMigrateDB), again}};
        }
    }
    // Runs last, on a migrated database, and after any replacement, so a file set aside during
    // this very start can give its sales back too.
    RecoverSales(dataPath, initErrs);
    return out;
}

void CheckConfigFile(std::vector<std::string>& initErrs) {
    auto restored = cfg::RestoreDamagedConfig();
    if (!restored) {
        support::log::Line(restored.error().message());
        initErrs.push_back(restored.error().message());
        return;
    }
    // False means nothing had to be restored, so no text is added. The data folder is read after
    // the restore, so the message names the one now in use.
    if (*restored) {
        initErrs.push_back(support::Sprintf(MsgDamagedConfig, cfg::GetDefaultConfigPath() + cfg::kDamagedConfigSuffix,
                                            cfg::GetDataPath()));
    }
}

std::optional<Fatal> LockDataFolder(const std::string& dataPath, LockRetry retry) {
    const auto path = std::filesystem::path(dataPath) / cfg::kDataFolderLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Fatal{std::string(FatalFolderLock), support::files::ErrnoError("open", path, errno)};
    }
    // An open-file-description lock: it goes with this descriptor only (a
    // restarted till does not inherit it) and reaches other computers through
    // the network file systems' lock services.
    struct flock lock {};
    // The zeroed start and length, counted from SEEK_SET, cover the whole file, and
    // open-file-description locks require the zeroed process id.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    for (int i = 0;; ++i) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            // Held until the process ends.
            return std::nullopt;
        }
        // Saved at once because close may overwrite errno before the message is built.
        const int e = errno;
        // EAGAIN and EACCES mean that the lock is held elsewhere, and only they are retried. With
        // the default 50 attempts and 100 ms pauses, 49 pauses make a wait of about 4.9 seconds.
        if ((e != EAGAIN && e != EACCES) || i + 1 >= retry.attempts) {
            ::close(fd);
            if (e == EAGAIN || e == EACCES) {
                return Fatal{std::string(FatalFolderInUse),
                             support::Errorf("dossier de données %s verrouillé par une autre caisse", dataPath)};
            }
            return Fatal{std::string(FatalFolderLock), support::files::ErrnoError("lock", path, e)};
        }
        if (retry.pause) {
            retry.pause();
        }
    }
}

void ExitSignalLoop(const std::function<Error()>& wait, const std::function<void()>& pause,
                    const std::function<bool()>& keepGoing) {
    // The condition is checked before each wait, the first included. Pausing after a failure keeps
    // a wait that fails immediately from spinning.
    while (keepGoing()) {
        if (auto err = wait()) {
            support::log::Line(err.message());
            pause();
        }
    }
}

}  // namespace natif
