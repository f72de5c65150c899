// The reference-data refresh. The eight answers are downloaded first, with no
// write lock held, so that sales and scans are stored while the server answers;
// they go, as they arrive, into a file beside the database (so that a large
// catalogue's answers never sit in memory). One transaction
// then drops and recreates the tables, takes each answer back and writes each
// record as soon as it is read, builds the indexes and merges the ticket
// counters: a failure at any step leaves the earlier rows, the sales and the
// counters as they were.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "data/db/schema.h"
#include "data/network/client.h"
#include "data/store/refresh.h"
#include "data/store/server_errors.h"
#include "data/store/sqlco.h"
#include "support/fd.h"
#include "support/files.h"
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

// Downloads one endpoint with the long time-out client, its body handed to sink
// as it arrives.
Error fetchData(const std::string& base, std::string_view path, const std::string& token,
                std::function<bool(std::string_view)> sink) {
    auto req = network::NewRequest("GET", base + std::string(path));
    if (!req) {
        return Errorf("erreur création requête HTTP: %w", req.error());
    }
    network::SetHeader(*req, token);
    req->sink = std::move(sink);
    auto res = network::GetLongTimeoutClient()->Do(*req);
    if (!res) {
        return Errorf("erreur requête API: %w", res.error());
    }
    Error err;
    if (res->status != 200) {
        err = Errorf("erreur API, code: %d", res->status);
    } else if (res->bodyErr) {
        err = Errorf("erreur lecture réponse API: %w", res->bodyErr);
    }
    return WithCloseError(err, res->Close());
}

// The answers downloaded so far, one after the other in one file of the
// database's folder that has no name (or loses it as soon as it is made where
// the file system cannot make it without one): the system frees it when the
// refresh closes it, whatever way the refresh or the process ends, and no file
// of an earlier refresh is ever met. The answers go there as they arrive, so
// that none of them sits whole in memory before its rows are written.
class Spool {
public:
    static Result<Spool> Open(const std::filesystem::path& dir) {
        Spool s;
        s.where_ = dir;
        s.fd_.reset(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (s.fd_.valid()) {
            return s;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return support::Fail(support::files::ErrnoError("open", dir, errno));
        }
        std::string name = (dir / ".refresh-XXXXXX").string();
        s.fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
        if (!s.fd_.valid()) {
            return support::Fail(support::files::ErrnoError("open", name, errno));
        }
        if (::unlink(name.c_str()) != 0) {
            return support::Fail(support::files::ErrnoError("remove", name, errno));
        }
        return s;
    }

    // Adds the next answer: download hands its bytes, as they arrive, to the
    // sink it is given. The file's own failure is the one reported.
    Error Receive(const std::function<Error(std::function<bool(std::string_view)>)>& download) {
        Part part;
        part.start = end_;
        Error written;
        Error err = download([this, &written](std::string_view bytes) {
            written = Write(bytes);
            return !written;
        });
        if (!err && !written) {
            written = Flush();
        }
        if (written) {
            return written;
        }
        if (err) {
            return err;
        }
        part.size = static_cast<size_t>(end_ - part.start);
        parts_.push_back(part);
        return {};
    }

    // Puts answer i into out with spare bytes of room past its end. The memory
    // of out is kept: one buffer serves every answer, faulted in once.
    Error Take(size_t i, std::string& out, size_t spare) {
        const Part& part = parts_.at(i);
        if (out.capacity() < part.size + spare) {
            std::string larger;
            larger.reserve(part.size + spare);
            out.swap(larger);
        }
        Error err;
        out.resize_and_overwrite(part.size, [&](char* p, size_t n) {
            for (size_t done = 0; done < n;) {
                const ssize_t got = ::pread(fd_.get(), p + done, n - done, part.start + static_cast<off_t>(done));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    err = got < 0 ? support::files::ErrnoError("read", where_, errno)
                                  : Error::New(support::Sprintf("read %s: réponse tronquée", where_.string()));
                    return done;
                }
                done += static_cast<size_t>(got);
            }
            return n;
        });
        return err;
    }

private:
    struct Part {
        off_t start = 0;  // where the answer begins in the file
        size_t size = 0;
    };

    // The bytes arrive in small pieces: they are written a megabyte at a time.
    static constexpr size_t kWriteBytes = size_t{1} << 20;

    Error Write(std::string_view bytes) {
        if (pending_.capacity() < kWriteBytes) {
            pending_.reserve(kWriteBytes);
        }
        if (pending_.size() + bytes.size() > kWriteBytes) {
            if (auto e = Flush()) {
                return e;
            }
        }
        if (bytes.size() >= kWriteBytes) {
            return WriteAt(bytes);
        }
        pending_.append(bytes);
        return {};
    }

    Error Flush() {
        const Error err = WriteAt(pending_);
        pending_.clear();
        return err;
    }

    Error WriteAt(std::string_view bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, end_);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return support::files::ErrnoError("write", where_, errno);
            }
            done += static_cast<size_t>(n);
            end_ += n;
        }
        return {};
    }

    support::Fd fd_;
    std::filesystem::path where_;
    off_t end_ = 0;
    std::string pending_;  // bytes received and not yet written
    std::vector<Part> parts_;
};

// The folder of the spool: the database's, or the temporary one for a database
// without a file.
std::filesystem::path SpoolFolder(const std::string& dbPath) {
    if (dbPath.empty() || dbPath == ":memory:" || dbPath.starts_with("file:")) {
        std::error_code ec;
        auto tmp = std::filesystem::temp_directory_path(ec);
        return ec ? std::filesystem::path("/tmp") : tmp;
    }
    auto dir = std::filesystem::path(dbPath).parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// Downloads the eight answers into the spool, one after the other.
Error DownloadAll(const std::string& base, const std::string& token, Spool& spool, Stopwatch& clock,
                  RefreshTimings* t) {
    for (const ReferenceEndpoint& ep : kReferenceEndpoints) {
        const Error err = spool.Receive([&](std::function<bool(std::string_view)> sink) {
            return fetchData(base, ep.path, token, std::move(sink));
        });
        if (err) {
            return Errorf("erreur de récupération des données depuis %s : %w", ep.path, err);
        }
    }
    clock.Lap(t ? &t->transfer : nullptr);
    return {};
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
Error ReplaceTables(sql::Conn& conn, Spool& spool, Stopwatch& clock, RefreshTimings* t) {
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
    std::string body;
    for (size_t i = 0; i < kReferenceEndpoints.size(); ++i) {
        const ReferenceEndpoint& ep = kReferenceEndpoints[i];
        if (auto e = spool.Take(i, body, kAnswerSpareBytes)) {
            return Errorf("erreur d'insertion pour %s : %w", ep.path, e);
        }
        if (auto e = ep.load(conn, body)) {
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
    auto spool = Spool::Open(SpoolFolder(db->path()));
    if (!spool) {
        return Errorf("erreur de récupération des données : %w", spool.error());
    }
    if (auto e = DownloadAll(base, token, *spool, clock, t)) {
        return e;
    }
    // Only now does the refresh hold the writers' turn and the write lock, for
    // local work only: the writers that come meanwhile wait for its end.
    auto tx = db->BeginPatient();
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
    const Error step = ReplaceTables(tx->conn(), *spool, clock, t);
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
