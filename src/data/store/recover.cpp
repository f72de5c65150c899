#include "data/store/recover.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "data/db/schema.h"
#include "data/store/sqlco.h"
#include "data/store/sqldb.h"
#include "support/gofmt.h"

namespace store {

namespace fs = std::filesystem;
using support::Error;
using support::Errorf;

namespace {

// The integrity check's verdict on a file: true when it reports a problem or
// SQLite refuses the file as damaged while checking it.
bool FailsIntegrityCheck(const std::string& file) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    bool damaged = false;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, sql::kBusyTimeoutMs);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                damaged = text == nullptr || std::string_view(text) != "ok";
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    const int primary = rc & 0xff;
    return damaged || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Brings a crash copy to the current schema, so that its sales read like the
// live file's.
Error MigrateCopy(const std::string& file) {
    auto db = sql::DB::Open(file);
    Error err = db->ExecScript(db::InitSQL);
    if (!err) {
        err = MigrateDB(*db);
    }
    return support::Join({err, db->Close()});
}

// Every statement of one transaction on the connection; rolled back on failure.
template <class Fn>
Error InTransaction(sql::Conn& conn, Fn&& fn) {
    if (auto err = conn.ExecScript("BEGIN IMMEDIATE")) {
        return err;
    }
    Error err = fn();
    if (!err) {
        err = conn.ExecScript("COMMIT");
    }
    if (err && conn.InTransaction()) {
        err = support::Join({err, conn.ExecScript("ROLLBACK")});
    }
    return err;
}

// The finished sales of the attached copy, by id.
support::Result<std::vector<int64_t>> CopySales(sql::Conn& conn) {
    std::vector<int64_t> ids;
    Error err =
        conn.Query("SELECT v_id FROM crash.vente WHERE v_ticket NOT NULL ORDER BY v_id", {}, [&](const sql::Stmt& st) {
            int64_t id = 0;
            Error e = st.Read(0, id);
            ids.push_back(id);
            return e;
        });
    if (err) {
        return support::Fail(err);
    }
    return ids;
}

// Copies one finished sale of the attached copy and its lines into the live file.
Error ImportSale(sql::Conn& conn, int64_t id) {
    if (auto e = conn.Exec(
            "INSERT INTO main.vente (v_pdv, v_client, v_date, v_total, v_rendu, v_caisse, v_faitpar, v_ticket, "
            "v_mp_esp, v_mp_chq, v_mp_cb, v_mp_autre, v_mp_r1, v_mp_r2, v_mp_r3, v_mp_r4, v_total_reel) SELECT "
            "v_pdv, v_client, v_date, v_total, v_rendu, v_caisse, v_faitpar, v_ticket, v_mp_esp, v_mp_chq, "
            "v_mp_cb, v_mp_autre, v_mp_r1, v_mp_r2, v_mp_r3, v_mp_r4, v_total_reel FROM crash.vente WHERE "
            "v_id = ?",
            {id})) {
        return Errorf("vente %d : %w", id, e);
    }
    const int64_t newID = conn.LastInsertRowID();
    if (auto e =
            conn.Exec("INSERT INTO main.vente_d (vd_vid, vd_produit, vd_qte, vd_prix, vd_part, vd_remise, "
                      "vd_partpourcent, vd_remisepourcent, vd_code) SELECT ?, vd_produit, vd_qte, vd_prix, vd_part, "
                      "vd_remise, vd_partpourcent, vd_remisepourcent, vd_code FROM crash.vente_d WHERE vd_vid = ? "
                      "ORDER BY vd_id",
                      {newID, id})) {
        return Errorf("lignes de la vente %d : %w", id, e);
    }
    return {};
}

// The record, in the live file, of every sale ever imported from a crash copy:
// the copy's file name, then the sale's point of sale, till, ticket and date,
// which tell one sale from another. A copy is damaged by nature and may keep
// its sales after their import; the record outlives their upload and their
// deletion from the live file, so that they are never imported twice while
// that file lives (the copy is then renamed out of recovery's reach, which
// holds whatever becomes of the live file). A
// refresh replaces only the reference tables and no migration touches this
// one; the first recovery makes it, so the file's schema version stays the one
// every till of this version reads.
constexpr std::string_view kRecordTable =
    "CREATE TABLE IF NOT EXISTS main.recovered_sale (\n"
    "    rs_copy TEXT NOT NULL,\n"
    "    rs_pdv INTEGER,\n"
    "    rs_caisse INTEGER,\n"
    "    rs_ticket INTEGER NOT NULL,\n"
    "    rs_date DATETIME\n"
    ")";

// Raises the live counters to the copy's highest numbers, then imports the
// copy's finished sales that the live file has never imported, recording each
// sale in the same transaction as its import. Gives how many were imported.
support::Result<int64_t> Import(sql::Conn& conn, const std::string& copyName, const std::vector<int64_t>& ids) {
    int64_t imported = 0;
    Error failed = InTransaction(conn, [&]() -> Error {
        if (auto err = conn.Exec(
                "INSERT INTO main.ticket_counter (pv_id, last_ticket) SELECT pv_id, MAX(t) FROM (SELECT pv_id, "
                "last_ticket AS t FROM crash.ticket_counter UNION ALL SELECT v_pdv, v_ticket FROM crash.vente WHERE "
                "v_ticket NOT NULL AND v_pdv NOT NULL) WHERE true GROUP BY pv_id ON CONFLICT (pv_id) DO UPDATE SET "
                "last_ticket = MAX(last_ticket, excluded.last_ticket)")) {
            return Errorf("compteur de tickets : %w", err);
        }
        if (auto err = conn.Exec(kRecordTable)) {
            return Errorf("registre des ventes récupérées : %w", err);
        }
        for (int64_t id : ids) {
            // A sale still in the live file without a record was imported
            // before records were kept: it is recorded, not imported again.
            bool recorded = false;
            bool present = false;
            Error err = conn.QueryRow(
                "SELECT EXISTS (SELECT 1 FROM main.recovered_sale r, crash.vente c WHERE c.v_id = ?1 AND r.rs_ticket = "
                "c.v_ticket AND r.rs_pdv IS c.v_pdv AND r.rs_caisse IS c.v_caisse AND r.rs_date IS c.v_date), "
                "EXISTS (SELECT 1 FROM main.vente m, crash.vente c WHERE c.v_id = ?1 AND m.v_ticket = c.v_ticket "
                "AND m.v_pdv IS c.v_pdv AND m.v_caisse IS c.v_caisse AND m.v_date IS c.v_date)",
                {id}, [&](const sql::Stmt& st) {
                    if (auto e = st.Read(0, recorded)) {
                        return e;
                    }
                    return st.Read(1, present);
                });
            if (err) {
                return Errorf("vente %d : %w", id, err);
            }
            if (recorded) {
                continue;
            }
            if (!present) {
                if (auto e = ImportSale(conn, id)) {
                    return e;
                }
                ++imported;
            }
            if (auto e = conn.Exec(
                    "INSERT INTO main.recovered_sale (rs_copy, rs_pdv, rs_caisse, rs_ticket, rs_date) SELECT ?, "
                    "v_pdv, v_caisse, v_ticket, v_date FROM crash.vente WHERE v_id = ?",
                    {copyName, id})) {
                return Errorf("vente %d : %w", id, e);
            }
        }
        return {};
    });
    if (failed) {
        return support::Fail(failed);
    }
    return imported;
}

// Removes the imported sales from the copy.
Error RemoveFromCopy(sql::Conn& conn, const std::vector<int64_t>& ids) {
    return InTransaction(conn, [&]() -> Error {
        for (int64_t id : ids) {
            if (auto err = conn.Exec("DELETE FROM crash.vente_d WHERE vd_vid = ?", {id})) {
                return err;
            }
            if (auto err = conn.Exec("DELETE FROM crash.vente WHERE v_id = ?", {id})) {
                return err;
            }
        }
        return {};
    });
}

CopyRecovery RecoverCopy(const std::string& copy, const std::string& liveFile) {
    CopyRecovery out{copy, 0, {}};
    if (auto err = MigrateCopy(copy)) {
        out.err = err;
        return out;
    }
    auto conn = sql::Conn::Open(liveFile);
    if (!conn) {
        out.err = conn.error();
        return out;
    }
    if (auto err = (*conn)->Exec("ATTACH DATABASE ? AS crash", {copy})) {
        out.err = err;
        return out;
    }
    Error removal;
    auto ids = CopySales(**conn);
    if (!ids) {
        out.err = ids.error();
    } else if (auto imported = Import(**conn, fs::path(copy).filename().string(), *ids); !imported) {
        out.err = Errorf("import : %w", imported.error());
    } else {
        out.sales = *imported;
        removal = RemoveFromCopy(**conn, *ids);
    }
    // Statements kept on the connection would hold the copy open.
    const Error closed = (*conn)->Close();
    if (removal && !closed) {
        // Every finished sale of the copy is in the live file, but the record
        // of their import goes with that file when it is reset or set aside:
        // the copy leaves the names that recovery reads, so that no later
        // start, on whatever live file, imports its sales again.
        auto aside = SetImportedCopyAside(copy);
        out.err = aside ? Errorf("suppression dans la copie : %w (copie renommée en %s)", removal, *aside)
                        : support::Join({Errorf("suppression dans la copie : %w", removal), aside.error()});
    } else if (removal) {
        out.err = Errorf("suppression dans la copie : %w", removal);
    }
    out.err = support::Join({out.err, closed});
    return out;
}

}  // namespace

bool IsDamaged(const Error& failure, const std::string& file) {
    if (!failure) {
        return false;
    }
    if (failure.Is(sql::ErrDamaged)) {
        return true;
    }
    for (const Error& kind : {sql::ErrBusy, sql::ErrFull, sql::ErrReadOnly, sql::ErrIO, sql::ErrCantOpen}) {
        if (failure.Is(kind)) {
            return false;
        }
    }
    return FailsIntegrityCheck(file);
}

std::vector<std::string> CrashCopies(const std::string& dataPath) {
    const fs::path crash(kCrashDBFileName);
    const std::string stem = crash.stem().string();
    const std::string ext = crash.extension().string();
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dataPath, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == crash.string() || (name.starts_with(stem + "-") && name.ends_with(ext))) {
            out.push_back(it->path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<CopyRecovery> RecoverCrashCopies(const std::string& dataPath, const std::string& liveFile) {
    std::vector<CopyRecovery> out;
    for (const std::string& copy : CrashCopies(dataPath)) {
        CopyRecovery r = RecoverCopy(copy, liveFile);
        if (r.sales > 0 || r.err) {
            out.push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace store
