// The refresh of a large shop (100 000 products, 200 000 codes, 300 000 stock
// rows, 50 000 clients, 100 000 tariffs; CAISSE_BENCH_PRODUITS sets another
// number of products) from the demo server on loopback, the floors it is
// compared with, and an upload pass of 1 000 sales of 10 lines.
//
// The floors:
//  - BM_RefreshRawFloor: the same answers fetched with libcurl, read with
//    simdjson's on-demand reader (exact keys, the stored texts of times and
//    days made with the store's helpers) and inserted with prepared statements
//    bound by position in one transaction into the schema's tables without
//    their indexes, which are built after the rows; nothing of the store's own
//    layers;
//  - BM_RefreshFloor: the store's reading and writing of answers already in
//    memory.
// Run BM_Refresh and BM_RefreshRawFloor in turn in separate processes for
// interleaved pairs (--benchmark_filter), one of them per process when peak
// memory or instructions are measured.
//
// BM_Refresh runs first, so that the process's peak memory it reports is that
// of the refresh (the floor then keeps every answer in memory).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <simdjson.h>
#include <sqlite3.h>

#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "core/metier/state.h"
#include "data/db/schema.h"
#include "data/network/client.h"
#include "data/store/refresh.h"
#include "data/store/sqlco.h"
#include "testsupport/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int Produits() {
    // atoi gives 0 for a text that is not a number, so "abc", "0" and "-5" all fall back to
    // 100000.
    const char* n = std::getenv("CAISSE_BENCH_PRODUITS");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

// Ends the whole run on the first error, since a figure measured after a failed step would mean
// nothing. It leaves through exit, so a World that is fully made is still destroyed and its demo
// server stopped. Callers holding a Result pass an empty Error on success and take error() only on
// failure.
void Must(const support::Error& err, const char* what) {
    if (err) {
        std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
        std::exit(1);
    }
}

// The address is left with port 0, which asks the kernel to choose a free port; getsockname then
// reads back the choice. The socket is closed before returning so that the demo server can bind
// the port itself.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The kernel fills the port in network byte order, while the command line and the URL need the
    // host's number.
    return ntohs(a.sin_port);
}

// Linux gives ru_maxrss in kilobytes, so 204800 reads as 200 MB. It is the highest value since the
// process started and does not fall when memory is freed, so earlier benches in the same process
// count too.
double PeakMB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A folder of our own, the preferences, the demo server and a store on a fresh file.
class World {
public:
    // The process id in the name keeps two bench processes running at once, as the interleaved
    // pairs may be, out of each other's files. What an earlier process with the same id left there
    // is removed first.
    World() : dir_(fs::temp_directory_path() / ("caisse_server_bench_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "conf");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "conf").c_str(), 1);
        fs::create_directories(cfg::GetDataPath());
        cfg::Preferences p = cfg::GetDefaultPreferences();
        p.ReqTimeout = 30;
        Must(cfg::SavePreferences(p), "preferences");
        network::Setup(p);

        const int port = FreePort();
        server_.emplace(DEMO_SERVER, std::vector<std::string>{"-port", std::to_string(port), "-produits",
                                                              std::to_string(Produits())});
        api_ = "http://127.0.0.1:" + std::to_string(port) + "/api";
        store_ = Open("db");
        // Starting the process does not wait for it to listen, so the store asks every 50 ms until
        // it gets an answer. The login below needs that answer; after 120 s the run ends instead
        // of hanging.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!store_->CheckConnect()) {
            if (std::chrono::steady_clock::now() > deadline) {
                Must(support::Error::New("no answer"), "demo server");
            }
            std::this_thread::sleep_for(50ms);
        }
        auto login = store_->AuthenticateAPI("marie", "soleil");
        Must(login.err, "login");
        // The benches send this one token with their requests, so no login falls inside their
        // timed parts.
        token_ = login.token;
    }
    ~World() {
        // The server stops first, also when the files are kept, so it no longer runs when the
        // folder goes.
        server_.reset();
        // CAISSE_BENCH_KEEP keeps the files, to compare what the refresh and its floor wrote.
        if (std::getenv("CAISSE_BENCH_KEEP") != nullptr) {
            std::printf("files kept in %s\n", dir_.c_str());
            return;
        }
        // The overload with an error code does not throw, which matters in a destructor: an
        // exception leaving it would end the process.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Gives an empty, migrated store. Any folder of that name is deleted first, so a caller that
    // reuses a name must have closed its earlier store, as BM_RefreshFloor does at the end of each
    // pass.
    std::shared_ptr<store::Sqlco> Open(const std::string& name) {
        fs::remove_all(dir_ / name);
        fs::create_directories(dir_ / name);
        auto s = store::OpenDB((dir_ / name).string());
        Must(s ? support::Error() : s.error(), "open");
        Must((*s)->Migrate(), "migrate");
        (*s)->SetAPIURL(api_);
        return *s;
    }

    const std::string& token() const { return token_; }
    const std::string& api() const { return api_; }

private:
    fs::path dir_;
    std::optional<testsupport::Process> server_;
    std::string api_;
    std::shared_ptr<store::Sqlco> store_;
    std::string token_;
};

// Made on first use and ended at exit, which stops the demo server.
World& TheWorld() {
    // The benches call this before their loops, so starting the server and logging in are not
    // timed.
    static World w;
    return w;
}

void BM_Refresh(benchmark::State& state) {
    World& w = TheWorld();
    // Opened once for all passes: the first refresh fills an empty database, and the following
    // ones replace rows that are already there.
    auto s = w.Open("refresh");
    store::RefreshTimings total;
    for (auto _ : state) {
        Must(store::RefreshReferenceData(*s, w.token(), &total), "refresh");
    }
    // The same timings object goes through every pass and is read as a sum: with 3 passes and 6 s
    // in total.transfer, the counter shows 2 s.
    const double n = static_cast<double>(state.iterations());
    state.counters["transfer_s"] = total.transfer / n;
    state.counters["insert_s"] = total.insert / n;
    state.counters["index_commit_s"] = total.index / n;
    state.counters["peak_MB"] = PeakMB();
    store::CloseDB(*s);
}
// Wall time is the measure here, because the pass also waits for the server, another process whose
// work this one's CPU time does not include.
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same answers read and their rows written by the store in one transaction
// into tables without indexes.
void BM_RefreshFloor(benchmark::State& state) {
    World& w = TheWorld();
    // Filled in the order of kReferenceEndpoints; the loop below relies on it to pair answer i
    // with the load function of endpoint i.
    std::vector<std::string> bodies;
    for (const auto& ep : store::kReferenceEndpoints) {
        auto req = network::NewRequest("GET", w.api() + std::string(ep.path));
        network::SetHeader(*req, w.token());
        auto res = network::GetLongTimeoutClient()->Do(*req);
        Must(res ? support::Error() : res.error(), "fetch");
        bodies.push_back(std::move(res->body));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto s = w.Open("floor");
        auto db = s->DB();
        // These indexes are not built again in this bench, so its time covers the rows and the end
        // of the transaction, without any index build.
        Must(db->ExecScript("DROP INDEX idx_code_value; DROP INDEX idx_stock_produit; DROP INDEX idx_tarif_client;"),
             "indexes");
        // Each pass loads from fresh copies, so a load that alters its text leaves the fetched
        // answers whole for the next pass. The copying itself is done while the timer is paused.
        std::vector<std::string> copies = bodies;
        state.ResumeTiming();
        auto tx = db->Begin();
        Must(tx ? support::Error() : tx.error(), "begin");
        support::Error step;
        // The first failed load stops the loop, and its error is handed to End; after a full run
        // step is still empty.
        for (size_t i = 0; i < copies.size() && !step; ++i) {
            step = store::kReferenceEndpoints[i].load(tx->conn(), copies[i]);
        }
        Must(tx->End(step), "insert");
        state.PauseTiming();
        store::CloseDB(*s);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- The raw floor -----------------------------------------------------------

// How a key's value is read and bound.
enum class Kind { Int, Real, Bool, Text, Time, Day, NullTime };

// One JSON key and the way its value is stored. The key is compared exactly, case included: "Id"
// of /user is not "ID".
struct Column {
    std::string_view key;
    Kind kind;
};

// Position ties the parts together: cols[c] fills the placeholder number c + 1 of sql. For /codes,
// Value goes to the first and ProduitID to the second. A column added to the statement must be
// added at the same place in cols, or the later values land in the wrong columns.
struct RawTable {
    std::string_view path;
    std::string_view sql;
    std::vector<Column> cols;
};

// The eight answers in the store's order, with the store's statements.
const std::vector<RawTable>& RawTables() {
    static const std::vector<RawTable> tables = {
        {"/pdv",
         "INSERT OR REPLACE INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, "
         "pv_bloque, pv_attente, pv_mixte, pv_ticket, pv_mpr1, pv_mpr2, pv_mpr3, pv_mpr4, pv_regroupe) VALUES "
         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {{"ID", Kind::Int},
          {"Nom", Kind::Text},
          {"Ligne1", Kind::Text},
          {"Ligne2", Kind::Text},
          {"CP", Kind::Text},
          {"Ville", Kind::Text},
          {"Tel", Kind::Text},
          {"Mail", Kind::Text},
          {"Bloque", Kind::Bool},
          {"Attente", Kind::Bool},
          {"Mixte", Kind::Bool},
          {"Ticket", Kind::Int},
          {"MpR1", Kind::Text},
          {"MpR2", Kind::Text},
          {"MpR3", Kind::Text},
          {"MpR4", Kind::Text},
          {"Regroupe", Kind::Bool}}},
        {"/user",
         "INSERT OR REPLACE INTO utilisateur (u_id, u_pdv, u_login, u_pass, u_nom, u_prenom) VALUES (?, ?, ?, ?, ?, ?)",
         {{"Id", Kind::Int},
          {"Pdv", Kind::Int},
          {"Login", Kind::Text},
          {"Password", Kind::Text},
          {"Nom", Kind::Text},
          {"Prenom", Kind::Text}}},
        {"/categories",
         "INSERT INTO categories (cat_id, cat_libelle, cat_pid, cat_stats) VALUES (?, ?, ?, ?)",
         {{"ID", Kind::Int}, {"Libelle", Kind::Text}, {"ParentID", Kind::Int}, {"Stats", Kind::Int}}},
        {"/produit",
         "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_tension, p_unite, p_prix_vente, "
         "p_participation, p_vendupoids, p_poids, p_fourn, p_partmax, p_partpourcent, p_solidaire) VALUES (?, ?, ?, "
         "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {{"ID", Kind::Int},
          {"Pdv", Kind::Int},
          {"CatID", Kind::Int},
          {"Nom", Kind::Text},
          {"DlcReq", Kind::Bool},
          {"Tension", Kind::Bool},
          {"Unite", Kind::Int},
          {"PrixVente", Kind::Real},
          {"Participation", Kind::Real},
          {"VenduPoids", Kind::Bool},
          {"Poids", Kind::Int},
          {"Fourn", Kind::Text},
          {"FournPart", Kind::Int},
          {"PartPourcent", Kind::Int},
          {"Solidaire", Kind::Bool}}},
        {"/codes",
         "INSERT INTO code (cod_value, cod_prod) VALUES (?, ?)",
         {{"Value", Kind::Text}, {"ProduitID", Kind::Int}}},
        {"/stock",
         "INSERT OR REPLACE INTO stock (s_id, s_produit, s_qte, s_dlc, s_dluo) VALUES (?, ?, ?, ?, ?)",
         {{"ID", Kind::Int},
          {"ProduitID", Kind::Int},
          {"Quantite", Kind::Int},
          {"DLC", Kind::Day},
          {"DLUO", Kind::Day}}},
        {"/client",
         "INSERT OR REPLACE INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, "
         "c_org, c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
         "?, ?, ?, ?)",
         {{"ID", Kind::Int},
          {"Nom", Kind::Text},
          {"Prenom", Kind::Text},
          {"Email", Kind::Text},
          {"Solde", Kind::Int},
          {"Dated", Kind::Time},
          {"Datef", Kind::Time},
          {"Beneficiaire", Kind::Int},
          {"Organization", Kind::Text},
          {"DernierPassage", Kind::NullTime},
          {"Solidaire", Kind::Bool},
          {"TauxSolidaire", Kind::Int},
          {"PdvID", Kind::Int},
          {"Message", Kind::Text}}},
        {"/tarif",
         "INSERT OR REPLACE INTO tarif (t_id, t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {{"ID", Kind::Int},
          {"ClientID", Kind::Int},
          {"CategorieID", Kind::Int},
          {"Produit", Kind::Int},
          {"QuantiteMax", Kind::Int},
          {"Reduc", Kind::Int},
          {"Nprix", Kind::Int},
          {"Debut", Kind::Time},
          {"Fin", Kind::Time}}},
    };
    return tables;
}

// curl calls this once for each piece of the answer, hence the append. Returning a count other
// than the one received would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// One answer fetched with libcurl on a reused handle.
std::string Fetch(CURL* curl, const std::string& url, curl_slist* headers) {
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // curl writes a long through this pointer, so a narrower type would be overrun. The status
    // needs its own test because curl_easy_perform also returns CURLE_OK for an answer such as
    // 404.
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200) {
        Must(support::Error::New("fetch " + url), "raw floor");
    }
    return body;
}

void MustSql(int rc, sqlite3* db, const char* what) {
    // One test serves every call: exec and prepare return SQLITE_OK, and an insert that was
    // stepped to its end returns SQLITE_DONE.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        Must(support::Error::New(std::string(what) + ": " + sqlite3_errmsg(db)), "raw floor");
    }
}

// The value of one key, kept until the record's row is bound.
struct Slot {
    // Int and Bool share i, Real uses d, and the text and time kinds use text. That view points
    // into the JSON parser's buffer, so it must be bound and inserted before the parser takes the
    // next document.
    int64_t i = 0;
    double d = 0;
    std::string_view text;
    // Tells a missing or null key from a value that happens to be 0 or empty.
    bool set = false;
    bool valid = false;  // DernierPassage.Valid
};

void MustJson(simdjson::error_code e) {
    if (e) {
        Must(support::Error::New(simdjson::error_message(e)), "raw floor json");
    }
}

// Reads one record into its slots.
void ReadRecord(simdjson::ondemand::object obj, const RawTable& t, std::vector<Slot>& slots) {
    // The slots are reused from record to record; without this, a key missing from one record
    // would take the value of the record before.
    for (Slot& s : slots) {
        s = Slot{};
    }
    for (auto item : obj) {
        simdjson::ondemand::field f;
        MustJson(std::move(item).get(f));
        std::string_view key;
        MustJson(f.unescaped_key().get(key));
        size_t c = 0;
        while (c < t.cols.size() && t.cols[c].key != key) {
            ++c;
        }
        // A key without a column is passed over; the on-demand reader skips its unread value when
        // the loop moves on.
        if (c == t.cols.size()) {
            continue;
        }
        simdjson::ondemand::value v = f.value();
        // null is treated like a missing key: the slot stays unset and InsertRecord chooses the
        // default for its kind.
        if (v.is_null()) {
            continue;
        }
        Slot& s = slots[c];
        s.set = true;
        switch (t.cols[c].kind) {
            // Strict on purpose of the type: 1.5 or "1" under an Int key is an error and ends the
            // run, while the Real case below also takes a whole number.
            case Kind::Int: MustJson(v.get_int64().get(s.i)); break;
            case Kind::Real: MustJson(v.get_double().get(s.d)); break;
            case Kind::Bool: {
                bool b = false;
                MustJson(v.get_bool().get(b));
                s.i = b ? 1 : 0;
                break;
            }
            case Kind::Text:
            case Kind::Time:
            case Kind::Day: MustJson(v.get_string().get(s.text)); break;
            // The value is an object holding Time and Valid, accepted in either order. With Valid
            // false, the Time text is still read but InsertRecord stores NULL.
            case Kind::NullTime: {
                simdjson::ondemand::object o;
                MustJson(v.get_object().get(o));
                for (auto sub : o) {
                    simdjson::ondemand::field sf;
                    MustJson(std::move(sub).get(sf));
                    std::string_view sk;
                    MustJson(sf.unescaped_key().get(sk));
                    if (sk == "Time") {
                        MustJson(sf.value().get_string().get(s.text));
                    } else if (sk == "Valid") {
                        MustJson(sf.value().get_bool().get(s.valid));
                    }
                }
                break;
            }
        }
    }
}

// Binds one record's slots and inserts its row.
void InsertRecord(sqlite3* db, sqlite3_stmt* st, const RawTable& t, const std::vector<Slot>& slots) {
    static constexpr std::string_view kZeroTime = "0001-01-01 00:00:00+00:00";
    // A statement that has been stepped must be reset before SQLite accepts new bindings. The old
    // bindings survive the reset, which does no harm because the loop binds every column again.
    sqlite3_reset(st);
    for (size_t c = 0; c < t.cols.size(); ++c) {
        const Slot& s = slots[c];
        // SQLite counts parameters from 1, so column 0 goes to the first placeholder.
        const int i = static_cast<int>(c) + 1;
        // Lives for one turn of the loop only, so whatever is bound from it must be copied by
        // SQLite, hence SQLITE_TRANSIENT below.
        char buf[support::kFormatDBMax];
        switch (t.cols[c].kind) {
            case Kind::Int:
            case Kind::Bool: sqlite3_bind_int64(st, i, s.i); break;
            case Kind::Real: sqlite3_bind_double(st, i, s.d); break;
            // An unset view has a null data pointer, which SQLite would bind as NULL; the ""
            // avoids that. SQLITE_STATIC spares a copy, as the parser's buffer outlives the step
            // at the end of this function.
            case Kind::Text:
                // A missing text is an empty one, never NULL.
                sqlite3_bind_text64(st, i, s.set ? s.text.data() : "", s.text.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            case Kind::Time:
            case Kind::NullTime: {
                // Valid alone decides for a NullTime: a missing key leaves it false and gives
                // NULL. When it is true the slot is also set, so the zero time below is reached
                // only by the Time kind.
                if (t.cols[c].kind == Kind::NullTime && !s.valid) {
                    sqlite3_bind_null(st, i);
                    break;
                }
                if (!s.set) {
                    sqlite3_bind_text64(st, i, kZeroTime.data(), kZeroTime.size(), SQLITE_STATIC, SQLITE_UTF8);
                    break;
                }
                auto time = support::ParseRFC3339(s.text);
                Must(time ? support::Error() : time.error(), "raw floor time");
                const size_t n = support::FormatDBTo(*time, buf);
                sqlite3_bind_text64(st, i, buf, n, SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case Kind::Day: {
                const size_t n = support::DayTextDB(s.text, buf);
                // No day text means no date: the column gets NULL, not an empty string or the zero
                // time.
                if (n == 0) {
                    sqlite3_bind_null(st, i);
                } else {
                    sqlite3_bind_text64(st, i, buf, n, SQLITE_TRANSIENT, SQLITE_UTF8);
                }
                break;
            }
        }
    }
    MustSql(sqlite3_step(st), db, "insert");
}

// The whole refresh on a fresh file, the raw way.
void RawRefresh(const std::string& api, const std::string& token, const std::string& file) {
    sqlite3* db = nullptr;
    MustSql(sqlite3_open(file.c_str(), &db), db, "open");
    // Must come before BEGIN, since SQLite does not change the journal mode or the synchronous
    // level inside a transaction. A negative cache size counts in KiB: 65536 KiB is 64 MiB.
    MustSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-65536", nullptr,
                         nullptr, nullptr),
            db, "pragmas");
    // Schema, rows and indexes share this one transaction, so there is a single commit to flush.
    // IMMEDIATE takes the write lock now and not at the first write.
    MustSql(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    // db::InitSQL still means the namespace although a local variable is called db, because a name
    // before :: is not looked up among variables.
    MustSql(sqlite3_exec(db, std::string(db::InitSQL).c_str(), nullptr, nullptr, nullptr), db, "schema");
    // The indexes of the reference tables go, and come back after the rows.
    std::vector<std::string> indexes;
    sqlite3_stmt* q = nullptr;
    // Indexes that SQLite makes by itself for PRIMARY KEY and UNIQUE have a NULL sql and cannot be
    // dropped; the condition leaves them in place.
    MustSql(sqlite3_prepare_v2(db,
                               "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND "
                               "tbl_name IN ('pdv', 'client', 'code', 'produit', 'stock', 'tarif', 'categories', "
                               "'utilisateur')",
                               -1, &q, nullptr),
            db, "indexes");
    // Names and statements are gathered first and the query finalized before any drop, as SQLite
    // refuses to drop an index while a SELECT is still running. The copies are needed too: a
    // column's text is valid only until the next step.
    std::vector<std::string> names;
    while (sqlite3_step(q) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
    }
    sqlite3_finalize(q);
    for (const std::string& n : names) {
        MustSql(sqlite3_exec(db, ("DROP INDEX \"" + n + "\"").c_str(), nullptr, nullptr, nullptr), db, "drop index");
    }

    CURL* curl = curl_easy_init();
    // curl copies each header's text but only points to the list, so the temporary strings may go
    // at once while the list must last until the final fetch. The handle is shared by the fetches
    // so that its connection can be reused.
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: " + token).c_str());
    headers = curl_slist_append(headers, ("Version: v" + metier::GetVersion()).c_str());
    // One parser for all the answers keeps its buffers between them, but it serves one document at
    // a time: each answer is fully inserted before the next is parsed.
    simdjson::ondemand::parser parser;
    std::vector<Slot> slots;
    for (const RawTable& t : RawTables()) {
        std::string body = Fetch(curl, api + std::string(t.path), headers);
        // simdjson may read up to SIMDJSON_PADDING bytes past the end of the text, so that room
        // must be allocated. The reserve can move the string, which is why data() is taken only
        // afterwards.
        body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
        sqlite3_stmt* st = nullptr;
        MustSql(sqlite3_prepare_v2(db, t.sql.data(), static_cast<int>(t.sql.size()), &st, nullptr), db, "prepare");
        // One slot per column of this table; ReadRecord and InsertRecord both use the column's
        // index to find it.
        slots.assign(t.cols.size(), Slot{});
        simdjson::ondemand::document doc;
        MustJson(parser.iterate(simdjson::padded_string_view(body.data(), body.size(), body.capacity())).get(doc));
        // This answer is a single object, the others are arrays of records.
        if (t.path == "/pdv") {
            simdjson::ondemand::object o;
            MustJson(doc.get_object().get(o));
            ReadRecord(o, t, slots);
            InsertRecord(db, st, t, slots);
        } else {
            simdjson::ondemand::array arr;
            MustJson(doc.get_array().get(arr));
            for (auto item : arr) {
                simdjson::ondemand::object o;
                MustJson(item.get_object().get(o));
                // The reader goes forward only, so each record is read and inserted before the
                // next one is touched, and no list of rows is held in memory.
                ReadRecord(o, t, slots);
                InsertRecord(db, st, t, slots);
            }
        }
        sqlite3_finalize(st);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Building an index over the finished table sorts the keys once, instead of updating the index
    // at every insert.
    for (const std::string& text : indexes) {
        MustSql(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), db, "index");
    }
    MustSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // Closing the last connection moves the write-ahead log into the database file, and that work
    // is part of the measured time. The statements were finalized before, or the close would be
    // refused.
    sqlite3_close(db);
}

void BM_RefreshRawFloor(benchmark::State& state) {
    World& w = TheWorld();
    auto s = w.Open("rawfloor");  // a folder of its own; the floor makes its own file there
    // The path is read while the store is open; the store is then closed and only its folder is
    // used.
    const std::string file = s->DB()->path() + ".raw";
    store::CloseDB(*s);
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass needs an empty file: the plain INSERT statements would run into the rows of
        // the pass before. SQLite's companion files go with it, and a file that does not exist is
        // simply passed over.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            std::remove((file + suffix).c_str());
        }
        state.ResumeTiming();
        RawRefresh(w.api(), w.token(), file);
    }
    state.counters["peak_MB"] = PeakMB();
    // The kernel is the instruction set simdjson was built for; parsing speed depends on it, so
    // figures from two machines compare only with this known.
    std::printf("simdjson kernel: %s\n", simdjson::builtin_implementation()->name().c_str());
}
BENCHMARK(BM_RefreshRawFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One pass uploading 1 000 stored sales of 10 lines.
void BM_UploadPass(benchmark::State& state) {
    World& w = TheWorld();
    auto s = w.Open("upload");
    Must(s->DB()->ExecScript("INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (1, 0, 0);"
                             "INSERT INTO ticket_counter VALUES (1, 0);"),
         "pdv");
    std::vector<metier::VenteD> lines(10);
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].ProduitID = static_cast<int64_t>(i) + 1;
        lines[i].CodeProduit = "p" + std::to_string(i + 1);
        lines[i].Quantite = 1;
        // The three amounts agree: 40 percent of 250 is 100, the Participation.
        lines[i].Prix = 250;
        lines[i].Participation = 100;
        lines[i].PartPourcent = 40;
    }
    vente::Model v;
    v.PdvID = 1;
    v.ClientID = 1001;
    v.Date = support::Now();
    // Ten lines with a Participation of 100 make 1000; the full prices would make 2500.
    v.Total = 1000;
    v.FaitPar = 1;
    int64_t sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass stores 1000 new sales with the timer paused, so the upload has fresh work
        // every time and only the sending is measured.
        for (int i = 0; i < 1000; ++i) {
            Must(s->PostLocalVente(v, lines, 0) ? support::Error() : support::Error::New("store"), "store");
        }
        state.ResumeTiming();
        Must(s->SynchronizeVente(w.token()), "upload");
        sent += 1000;
    }
    // kIsRate divides by the elapsed time, wall time here because of UseRealTime: 3000 sales sent
    // in 6 s show as 500. The figure counts sales, not lines.
    state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    store::CloseDB(*s);
}
BENCHMARK(BM_UploadPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
