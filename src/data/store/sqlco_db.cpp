// The database file: opening, closing, migrations, test database, reset and
// the crash copy.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/cfg/config.h"
#include "data/db/schema.h"
#include "data/store/sqlco.h"
#include "support/files.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace store {

namespace fs = std::filesystem;
using support::Error;
using support::Errorf;
using support::Result;

namespace {

// The reference tables, in the order they are dropped.
constexpr std::string_view kReferenceTables[] = {"pdv",   "client", "code",       "produit",
                                                 "stock", "tarif",  "categories", "utilisateur"};

Error RenameFile(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return support::files::ErrnoError("rename " + from.string(), to, errno);
    }
    return {};
}

// Renames a database file with its write-ahead log and journal, which hold
// part of its content; the log's shared index is rebuilt from the log and is
// removed.
Error RenameDatabase(const fs::path& from, const fs::path& to) {
    if (auto err = sql::RemoveCompanions(to.string())) {
        return err;
    }
    if (auto err = RenameFile(from, to)) {
        return err;
    }
    for (const char* suffix : {"-wal", "-journal"}) {
        const fs::path companion = from.string() + suffix;
        if (::rename(companion.c_str(), (to.string() + suffix).c_str()) != 0 && errno != ENOENT) {
            return support::files::ErrnoError("rename " + companion.string(), to.string() + suffix, errno);
        }
    }
    const std::string shm = from.string() + "-shm";
    if (::unlink(shm.c_str()) != 0 && errno != ENOENT) {
        return support::files::ErrnoError("remove", shm, errno);
    }
    return {};
}

// Creates a folder and its missing parents, readable by the owner only.
Error MakeFolders(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        return {};
    }
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto err = MakeFolders(dir.parent_path())) {
            return err;
        }
    }
    if (::mkdir(dir.c_str(), 0700) != 0) {
        const int e = errno;
        if (e == EEXIST && fs::is_directory(dir, ec)) {
            return {};
        }
        return support::files::ErrnoError("mkdir", dir, e);
    }
    return {};
}

// A free name for an older crash copy: "crash_caisse-2.db", "crash_caisse-3.db", ...
fs::path OlderCrashCopyName(const fs::path& dir) {
    const fs::path crash(kCrashDBFileName);
    const std::string stem = crash.stem().string();
    const std::string ext = crash.extension().string();
    for (int n = 2;; ++n) {
        fs::path candidate = dir / (stem + "-" + std::to_string(n) + ext);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            return candidate;
        }
    }
}

// A free name for a crash copy whose sales were all imported: "imported_"
// before its name, then "-2", "-3", ... before the extension when taken. It
// keeps the extension ".db", so that the diagnostics upload still sends it.
fs::path ImportedCopyName(const fs::path& copy) {
    const std::string stem = std::string(kImportedCopyPrefix) + copy.stem().string();
    const std::string ext = copy.extension().string();
    for (int n = 1;; ++n) {
        fs::path candidate = copy.parent_path() / (n == 1 ? stem + ext : stem + "-" + std::to_string(n) + ext);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            return candidate;
        }
    }
}

}  // namespace

Result<std::shared_ptr<sql::DB>> Sqlco::Handle() const {
    auto db = db_.load();
    if (!db) {
        return support::Fail(ErrDBNil);
    }
    return db;
}

Error CopyDatabaseFile(const std::string& src, const std::string& dst) {
    return sql::Backup(src, dst);
}

Result<std::shared_ptr<Sqlco>> OpenDB(const std::string& dataPath) {
    // Moving the data folder copies the live database through SQLite.
    cfg::SetDatabaseCopy(CopyDatabaseFile);
    auto db = sql::DB::Open((fs::path(dataPath) / kDBFileName).string());
    if (auto err = db->ExecScript(db::InitSQL)) {
        db->Close();
        return support::Fail(err);
    }
    // With the write-ahead log, another process's write transaction does not
    // stop reads: the store takes the write lock once, so that a file another
    // process holds is reported busy here (and opened again later) instead of
    // failing at the first write as if it were damaged.
    if (auto err = db->ExecScript("BEGIN IMMEDIATE; COMMIT")) {
        db->Close();
        return support::Fail(err);
    }
    return std::make_shared<Sqlco>(std::move(db));
}

Error CloseDB(Sqlco& s) {
    auto db = s.DB();
    if (!db) {
        return ErrDBNil;
    }
    return db->Close();
}

namespace {

bool StartsWithWord(std::string_view text, std::string_view word) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos || text.size() - at < word.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = text[at + i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != word[i]) {
            return false;
        }
    }
    return true;
}

// Runs one entry and records version n in the same transaction, so that the
// file's version always names the last entry that took effect: an entry that
// carries its own transaction gets the version written just before its
// COMMIT, any other entry runs inside a transaction of ours.
Error RunEntry(sql::Conn& conn, int64_t n, std::string_view change) {
    const std::string setVersion = support::Sprintf("PRAGMA user_version=%d", n);
    const std::vector<std::string_view> statements = sql::SplitStatements(change);
    const bool own = !statements.empty() && StartsWithWord(statements.front(), "BEGIN");
    Error err;
    if (!own) {
        err = conn.ExecScript("BEGIN");
    }
    for (size_t i = 0; i < statements.size() && !err; ++i) {
        const std::string_view st = statements[i];
        if (own && conn.InTransaction() && (StartsWithWord(st, "COMMIT") || StartsWithWord(st, "END"))) {
            err = conn.ExecScript(setVersion);
            if (err) {
                break;
            }
        }
        err = conn.ExecScript(st);
    }
    if (!err && !own) {
        err = conn.ExecScript(setVersion);
        if (!err) {
            err = conn.ExecScript("COMMIT");
        }
    }
    // A failed entry ends here, so that the connection goes back to the pool
    // clean and none of the entry's steps stays.
    if (err && conn.InTransaction()) {
        err = support::Join({err, conn.ExecScript("ROLLBACK")});
    }
    return err;
}

}  // namespace

Error MigrateDB(sql::DB& db) {
    auto readFailed = [](const Error& cause) {
        return Errorf("getting user_version %d, migration %d: %w", 0, kSchemaVersion, cause);
    };
    auto conn = db.Acquire();
    if (!conn) {
        return readFailed(conn.error());
    }
    int64_t version = 0;
    Error err = (*conn)->QueryRow("PRAGMA user_version", {}, [&](sql::Stmt& st) { return st.Read(0, version); });
    if (!err && (version < 0 || version > kSchemaVersion)) {
        err = Errorf("PRAGMA user_version incoherent: %d", version);
    }
    if (err) {
        return readFailed(err);
    }
    for (int64_t n = version + 1; n <= kSchemaVersion; ++n) {
        const std::string_view change = migrationChanges[static_cast<size_t>(n)];
        if (change.empty()) {
            continue;
        }
        if (Error cause = RunEntry(**conn, n, change)) {
            return Errorf("applying DB migration %d '%s': %w", n, change, cause);
        }
    }
    // A file already at the current version is not written to: a start on a
    // full disk or a read-only folder then fails only where it must write.
    if (version == kSchemaVersion) {
        return {};
    }
    if (auto cause = (*conn)->ExecScript(support::Sprintf("PRAGMA user_version=%d", kSchemaVersion))) {
        return Errorf("setting user_version to %d: %w", kSchemaVersion, cause);
    }
    return {};
}

Error Sqlco::Migrate() {
    auto db = Handle();
    if (!db) {
        return Errorf("getting user_version %d, migration %d: %s", 0, kSchemaVersion, db.error());
    }
    return MigrateDB(**db);
}

Error Sqlco::OpenTestDB(const std::string& dataPath) {
    const fs::path dir = fs::path(dataPath) / "test";
    if (auto err = MakeFolders(dir)) {
        return Errorf("échec de création du dossier test : %v", err);
    }
    // The test database is made ready before it takes the place of the current
    // one, so that a failure leaves the store on the database it had.
    auto test = sql::DB::Open((dir / kDBFileName).string());
    if (auto err = test->ExecScript(db::InitSQL)) {
        test->Close();
        return err;
    }
    if (auto err = MigrateDB(*test)) {
        test->Close();
        return err;
    }
    auto old = SwapDB(std::move(test));
    if (!old) {
        return {};
    }
    // The test database is in place: the switch has happened, whatever becomes
    // of the old handle, which lends no connection any more and closes those
    // still out when they come back.
    if (auto err = old->Close()) {
        support::log::Printf("fermeture échouée : %v", err);
    }
    return {};
}

Error Sqlco::ResetDB(const std::string& folder) {
    if (auto err = CloseDB(*this)) {
        return Errorf("fermeture échouée : %v", err);
    }
    const fs::path file = fs::path(folder) / kDBFileName;
    if (::unlink(file.c_str()) != 0) {
        return Errorf("suppression échouée : %v", support::files::ErrnoError("remove", file, errno));
    }
    // A log or journal left beside a new file of the same name would be read
    // into it.
    if (auto err = sql::RemoveCompanions(file.string())) {
        return Errorf("suppression échouée : %v", err);
    }
    return {};
}

Error SaveErrorDBFile(const std::string& dataPath) {
    const fs::path dir(dataPath);
    const fs::path crash = dir / kCrashDBFileName;
    std::error_code ec;
    // An earlier crash copy may hold sales that were never uploaded: keep it.
    if (fs::exists(fs::symlink_status(crash, ec))) {
        if (auto err = RenameDatabase(crash, OlderCrashCopyName(dir))) {
            return Errorf("échec rename fichier DB: %w", err);
        }
    }
    if (auto err = RenameDatabase(dir / kDBFileName, crash)) {
        return Errorf("échec rename fichier DB: %w", err);
    }
    return {};
}

Result<std::string> SetImportedCopyAside(const std::string& copy) {
    const fs::path to = ImportedCopyName(copy);
    if (auto err = RenameDatabase(copy, to)) {
        return support::Fail(Errorf("échec rename copie DB: %w", err));
    }
    return to.string();
}

Error Sqlco::DeleteTables() {
    auto db = Handle();
    if (!db) {
        return Errorf("erreur lors de la suppression des données dans la table %s: %w", kReferenceTables[0],
                      db.error());
    }
    auto conn = (*db)->Acquire();
    for (std::string_view table : kReferenceTables) {
        Error err = conn ? (*conn)->Exec(std::string("DROP TABLE ") + std::string(table)) : conn.error();
        if (err) {
            return Errorf("erreur lors de la suppression des données dans la table %s: %w", table, err);
        }
    }
    return {};
}

}  // namespace store
