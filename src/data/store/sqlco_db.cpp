// The database file: opening, closing, migrations, test database, reset and
// the crash copy.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "data/db/schema.h"
#include "data/store/sqlco.h"
#include "support/files.h"
#include "support/gofmt.h"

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

}  // namespace

Result<std::shared_ptr<sql::DB>> Sqlco::Handle() const {
    auto db = db_.load();
    if (!db) {
        return support::Fail(ErrDBNil);
    }
    return db;
}

Result<std::shared_ptr<Sqlco>> OpenDB(const std::string& dataPath) {
    auto db = sql::DB::Open((fs::path(dataPath) / kDBFileName).string());
    if (auto err = db->ExecScript(db::InitSQL)) {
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

Error MigrateDB(sql::DB& db) {
    auto readFailed = [](const Error& cause) {
        return Errorf("getting user_version %d, migration %d: %s", 0, kSchemaVersion, cause);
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
        if (Error cause = (*conn)->ExecScript(change)) {
            // An entry that failed inside its own transaction leaves it open: end it
            // here so that the connection goes back to the pool clean.
            if ((*conn)->InTransaction()) {
                cause = support::Join({cause, (*conn)->ExecScript("ROLLBACK")});
            }
            return Errorf("applying DB migration %d '%s': %s", n, change, cause);
        }
    }
    if (auto cause = (*conn)->ExecScript(support::Sprintf("PRAGMA user_version=%d", kSchemaVersion))) {
        return Errorf("setting user_version to %d: %s", kSchemaVersion, cause);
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
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return Errorf("échec de création du dossier test : %v", support::files::ErrnoError("mkdir", dir, ec.value()));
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
    if (auto err = old->Close()) {
        return Errorf("fermeture échouée : %v", err);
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
    return {};
}

Error SaveErrorDBFile(const std::string& dataPath) {
    const fs::path dir(dataPath);
    const fs::path crash = dir / kCrashDBFileName;
    std::error_code ec;
    // An earlier crash copy may hold sales that were never uploaded: keep it.
    if (fs::exists(fs::symlink_status(crash, ec))) {
        if (auto err = RenameFile(crash, OlderCrashCopyName(dir))) {
            return Errorf("échec rename fichier DB: %w", err);
        }
    }
    if (auto err = RenameFile(dir / kDBFileName, crash)) {
        return Errorf("échec rename fichier DB: %w", err);
    }
    return {};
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
