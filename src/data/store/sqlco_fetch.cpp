// The reference-data refresh. One transaction drops and recreates the tables,
// then downloads the eight answers one after the other and writes each record as
// soon as it is read (so that only one answer is in memory at a time), builds the
// indexes and merges the ticket counters: a failure at any step leaves the
// earlier rows, the sales and the counters as they were.
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "data/db/schema.h"
#include "data/network/client.h"
#include "data/store/refresh.h"
#include "data/store/server_errors.h"
#include "data/store/sqlco.h"
#include "support/gofmt.h"

namespace store {

using support::Error;
using support::Errorf;
using support::Result;

namespace {

// The reference tables, in the order they are dropped.
constexpr std::string_view kTables[] = {"pdv",   "client", "code",       "produit",
                                        "stock", "tarif",  "categories", "utilisateur"};

// The page cache of the refresh's connection, in KiB (negative: a size, not pages).
constexpr int64_t kRefreshCacheKiB = -65536;

class Stopwatch {
public:
    // Adds the time since the last call to *slot.
    void Lap(double* slot) {
        const auto now = std::chrono::steady_clock::now();
        if (slot != nullptr) {
            *slot += std::chrono::duration<double>(now - last_).count();
        }
        last_ = now;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Downloads one endpoint with the long time-out client.
Result<std::string> fetchData(const std::string& base, std::string_view path, const std::string& token) {
    auto req = network::NewRequest("GET", base + std::string(path));
    if (!req) {
        return support::Fail(Errorf("erreur création requête HTTP: %w", req.error()));
    }
    network::SetHeader(*req, token);
    auto res = network::GetLongTimeoutClient()->Do(*req);
    if (!res) {
        return support::Fail(Errorf("erreur requête API: %w", res.error()));
    }
    Error err;
    if (res->status != 200) {
        err = Errorf("erreur API, code: %d", res->status);
    } else if (res->bodyErr) {
        err = Errorf("erreur lecture réponse API: %w", res->bodyErr);
    }
    if (auto e = WithCloseError(err, res->Close())) {
        return support::Fail(e);
    }
    return std::move(res->body);
}

// The indexes the schema script puts on the reference tables, as (name, statement).
Result<std::vector<std::pair<std::string, std::string>>> ReferenceIndexes(sql::Conn& conn) {
    std::vector<std::pair<std::string, std::string>> out;
    auto err = conn.Query(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN ('pdv', "
        "'client', 'code', 'produit', 'stock', 'tarif', 'categories', 'utilisateur') ORDER BY name",
        {}, [&](const sql::Stmt& st) {
            std::string name;
            std::string text;
            if (auto e = st.Read(0, name)) {
                return e;
            }
            if (auto e = st.Read(1, text)) {
                return e;
            }
            out.emplace_back(std::move(name), std::move(text));
            return Error();
        });
    if (err) {
        return support::Fail(err);
    }
    return out;
}

// The steps, inside the caller's transaction.
Error ReplaceTables(sql::Conn& conn, const std::string& base, const std::string& token, Stopwatch& clock,
                    RefreshTimings* t) {
    for (std::string_view table : kTables) {
        if (auto e = conn.Exec("DROP TABLE IF EXISTS " + std::string(table))) {
            return Errorf("erreur de suppression des tables : %w",
                          Errorf("erreur lors de la suppression des données dans la table %s: %w", table, e));
        }
    }
    if (auto e = conn.ExecScript(db::InitSQL)) {
        return Errorf("erreur de reconstruction des tables : %w", e);
    }
    // Rows go in faster without live indexes: they are built once the rows are in.
    auto indexes = ReferenceIndexes(conn);
    if (!indexes) {
        return Errorf("erreur de reconstruction des tables : %w", indexes.error());
    }
    for (const auto& [name, text] : *indexes) {
        if (auto e = conn.Exec("DROP INDEX \"" + name + "\"")) {
            return Errorf("erreur de reconstruction des tables : %w", e);
        }
    }
    clock.Lap(t ? &t->insert : nullptr);
    const KeptReaderMemory memory;
    for (const ReferenceEndpoint& ep : kReferenceEndpoints) {
        auto body = fetchData(base, ep.path, token);
        if (!body) {
            return Errorf("erreur de récupération des données depuis %s : %w", ep.path, body.error());
        }
        clock.Lap(t ? &t->transfer : nullptr);
        if (auto e = ep.load(conn, *body)) {
            return Errorf("erreur d'insertion pour %s : %w", ep.path, e);
        }
        clock.Lap(t ? &t->insert : nullptr);
    }
    for (const auto& [name, text] : *indexes) {
        if (auto e = conn.Exec(text)) {
            return Errorf("erreur de reconstruction des tables : %w", e);
        }
    }
    if (auto e = mergeTicketCounter(conn)) {
        return Errorf("erreur de fusion du compteur de ticket : %w", e);
    }
    return {};
}

}  // namespace

std::optional<support::Time> parseDateNullable(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    auto t = support::ParseDate(text, support::DateLayout::Iso);
    if (!t) {
        return std::nullopt;
    }
    return *t;
}

// The counter never goes below a ticket number that the file's sales still hold.
Error mergeTicketCounter(sql::Conn& conn) {
    if (auto e = conn.Exec(
            "INSERT INTO ticket_counter (pv_id, last_ticket) SELECT pv_id, MAX(COALESCE(pv_ticket, 0), "
            "COALESCE((SELECT "
            "MAX(v_ticket) FROM vente WHERE v_pdv = pdv.pv_id), 0)) FROM pdv WHERE pv_id NOT IN (SELECT pv_id FROM "
            "ticket_counter)")) {
        return Errorf("init lignes manquantes: %w", e);
    }
    if (auto e = conn.Exec(
            "UPDATE ticket_counter SET last_ticket = MAX(last_ticket, COALESCE((SELECT pv_ticket FROM pdv WHERE "
            "pdv.pv_id = ticket_counter.pv_id), 0), COALESCE((SELECT MAX(v_ticket) FROM vente WHERE v_pdv = "
            "ticket_counter.pv_id), 0))")) {
        return Errorf("fusion valeur serveur: %w", e);
    }
    return {};
}

namespace {

// Hands the memory of the answers and rows just freed back to the system: the
// allocator would otherwise keep tens of megabytes of a large catalogue's
// refresh resident for the rest of the day.
struct TrimOnExit {
    ~TrimOnExit() {
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
    }
};

}  // namespace

Error RefreshReferenceData(Sqlco& s, const std::string& token, RefreshTimings* t) {
    const TrimOnExit trim;  // declared first: runs once the rows below are freed
    Stopwatch clock;
    const std::string base = s.APIURL();
    auto db = s.DB();
    if (!db) {
        return Errorf("erreur de suppression des tables : %w", ErrDBNil);
    }
    auto tx = db->Begin();
    if (!tx) {
        return Errorf("erreur de suppression des tables : %w", Errorf("%w: %w", ErrBeginX, tx.error()));
    }
    // A page cache large enough for the new rows keeps the transaction from
    // spilling pages into the write-ahead log before it commits. Only the speed
    // depends on it: a failure of these settings is left aside.
    int64_t cacheSize = 0;
    const bool restore =
        !tx->conn().QueryRow("PRAGMA cache_size", {}, [&](const sql::Stmt& st) { return st.Read(0, cacheSize); });
    if (restore) {
        tx->conn().Exec(support::Sprintf("PRAGMA cache_size = %d", kRefreshCacheKiB));
    }
    const Error step = ReplaceTables(tx->conn(), base, token, clock, t);
    Error err = tx->End(step);
    if (restore) {
        tx->conn().Exec(support::Sprintf("PRAGMA cache_size = %d", cacheSize));
    }
    if (err && !step) {
        err = Errorf("erreur de reconstruction des tables : %w", err);
    }
    clock.Lap(t ? &t->index : nullptr);
    return err;
}

Error Sqlco::Exec(const std::string& token) {
    return RefreshReferenceData(*this, token, nullptr);
}

}  // namespace store
