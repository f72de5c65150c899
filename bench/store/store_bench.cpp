// The store's lookups and the storing of a sale on a database of a large shop:
// 100 000 products, 200 000 codes, 300 000 stock rows, 50 000 clients with
// 100 000 tariffs. Each
// benchmark runs on the database as the schema script makes it (argument 1)
// and on the same database without the script's indexes (argument 0).
//
// Beside each operation of the store, its floor: the same SQL on the same file
// through the bare SQLite API, with statements prepared once, columns read by
// position and a read's statements in one read transaction (BM_Raw_...). The
// ratio of the two is the cost of the store's own layer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "benchshop/shop_data.h"
#include "data/store/sqlco.h"

namespace {

namespace fs = std::filesystem;

// The large shop's sizes, its codes and Must.
using namespace benchshop;

// Client ids run from 1 to this number without gaps, so the benchmarks can draw an id at random
// and expect to find it.
constexpr int kClients = 50000;
constexpr int kTarifsParClient = 2;
// With 125 to pay on a line, a basket of 30 lines comes to 30 × 125 = 3750.
constexpr int kLignes = 30;

// One database built for the whole run, with or without the indexes.
class Shop {
public:
    // Builds the database in order: an empty directory, the schema, the rows, then the removal of
    // the indexes if asked. The process id and the suffix in the directory name keep concurrent
    // runs and the two variants of one run apart.
    explicit Shop(bool indexes)
        : dir_(fs::temp_directory_path() /
               ("caisse_bench_" + std::to_string(::getpid()) + (indexes ? "_idx" : "_noidx"))) {
        // A directory left by an earlier process with the same id would otherwise bring its old
        // rows into this run.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        auto opened = store::OpenDB(dir_.string());
        // A default Error stands for success here. The next line dereferences the result, so it
        // relies on Must not returning after a failure.
        Must(opened ? support::Error() : opened.error(), "open");
        store_ = *opened;
        Must(store_->Migrate(), "migrate");
        Fill();
        // The indexes go only after the fill, so both variants go through the same inserts and
        // differ in nothing but their indexes.
        if (!indexes) {
            DropIndexes();
        }
    }
    // The store is closed before its files are deleted. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~Shop() {
        store::CloseDB(*store_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    store::Sqlco& store() { return *store_; }
    // The path by which Raw opens the same database. The file name must match the one OpenDB uses
    // in the directory, since Raw opens without the create flag and ends the program if the file
    // is absent.
    std::string file() const { return (dir_ / "caisse.db").string(); }

private:
    // Fills all the tables in one transaction, which avoids a commit per row. The fixed seed gives
    // both variants the same rows, and since one generator serves all the tables, adding or moving
    // a draw changes the data that follows it.
    void Fill() {
        std::mt19937 rng(42);
        auto tx = store_->DB()->Begin();
        Must(tx ? support::Error() : tx.error(), "begin");
        auto& c = tx->conn();
        benchshop::InsertPdvAndCategories(c, rng);
        auto produit = c.Prepare(
            "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_tension, p_unite, p_prix_vente, "
            "p_participation, p_vendupoids, p_poids, p_fourn, p_partmax, p_partpourcent, p_solidaire) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, '', 0, ?, ?)");
        auto stock = c.Prepare("INSERT INTO stock (s_id, s_produit, s_qte, s_dlc, s_dluo) VALUES (?, ?, ?, ?, ?)");
        for (int p = 1; p <= kProduits; ++p) {
            // Prices run from 0.00 to 19.99 and participations from 0.00 to 9.99, stored as
            // decimals. RawProduit::Read multiplies them by 100 to get centimes.
            const double prix = static_cast<double>(rng() % 2000) / 100.0;
            const double participation = static_cast<double>(rng() % 1000) / 100.0;
            // Every tenth product belongs to pdv 2 and the others to pdv 1: product 20 goes to 2,
            // product 21 to 1. The product benchmarks repeat this rule, because a read with the
            // wrong pdv finds nothing. The braces also fix the order of the draws from left to
            // right.
            Must(produit->Exec({p, p % 10 == 0 ? 2 : 1, 1 + static_cast<int>(rng() % kCategories),
                                "Produit " + std::to_string(p), rng() % 5 == 0, rng() % 20 == 0, prix, participation,
                                rng() % 10 == 0, 0, 50, true}),
                 "produit");
        }
        // Codes arrive in no particular order.
        benchshop::InsertCodes(c, rng);
        // Each stock row picks its product at random, so the number of rows per product varies and
        // some products may have none. The reads must therefore cope with an empty stock.
        for (int s = 1; s <= kProduits * kStockParProduit; ++s) {
            const int p = 1 + static_cast<int>(rng() % kProduits);
            char dlc[32];
            // Days stop at 28 so that the date exists in every month. The fixed width and the
            // leading zeros make text order the same as date order, which MIN(s_dlc) needs.
            std::snprintf(dlc, sizeof dlc, "2027-%02d-%02d 00:00:00+00:00", 1 + static_cast<int>(rng() % 12),
                          1 + static_cast<int>(rng() % 28));
            Must(stock->Exec({s, p, static_cast<int>(rng() % 50), dlc, nullptr}), "stock");
        }
        // The opening balance is large beside a sale: at 3750 a sale it would take more than 26
        // 000 sales to one client to use it up. c_dernpass starts as NULL, a case that the balance
        // update of a sale has to handle.
        auto client = c.Prepare(
            "INSERT INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, c_org, "
            "c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message) "
            "VALUES (?, ?, 'Prénom', '', 100000000, '2024-01-01 00:00:00+01:00', '2030-01-01 00:00:00+01:00', 0, "
            "'', NULL, 0, 0, 1, '')");
        auto tarif = c.Prepare(
            "INSERT INTO tarif (t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin) "
            "VALUES (?, ?, 0, 0, 50, 0, '2024-01-01 00:00:00+01:00', '2030-01-01 00:00:00+01:00')");
        for (int i = 1; i <= kClients; ++i) {
            Must(client->Exec({i, "Client " + std::to_string(i)}), "client");
            // The categories of a client's tariffs are drawn independently, so both can fall on
            // the same one.
            for (int t = 0; t < kTarifsParClient; ++t) {
                Must(tarif->Exec({i, 1 + static_cast<int>(rng() % kCategories)}), "tarif");
            }
        }
        // Statements go before the transaction ends.
        produit = {};
        stock = {};
        client = {};
        tarif = {};
        Must(tx->End({}), "commit");
        // Gives the query planner statistics on the rows just committed. It runs while the indexes
        // still exist, in both variants.
        Must(store_->DB()->ExecScript("ANALYZE"), "analyze");
    }

    // Works in two passes: the names are collected first and dropped afterwards, because SQLite
    // refuses to drop an index while a SELECT is still being read on the connection. The condition
    // on sql leaves out the indexes SQLite makes itself for PRIMARY KEY and UNIQUE constraints,
    // which cannot be dropped.
    void DropIndexes() {
        std::vector<std::string> names;
        Must(store_->DB()->Query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL", {},
                                 [&](const store::sql::Stmt& st) {
                                     std::string n;
                                     auto e = st.Read(0, n);
                                     names.push_back(n);
                                     return e;
                                 }),
             "indexes");
        for (const auto& n : names) {
            Must(store_->DB()->ExecScript("DROP INDEX " + n), "drop index");
        }
    }

    fs::path dir_;
    std::shared_ptr<store::Sqlco> store_;
};

// Builds a variant the first time a benchmark asks for it and keeps it until the program ends.
// Callers ask before their timed loop, so the build is not measured. The variants are shared: rows
// written by the sale benchmarks stay there for the benchmarks that run later.
Shop& ShopFor(const benchmark::State& state) {
    static std::map<bool, std::unique_ptr<Shop>> shops;
    auto& shop = shops[state.range(0) != 0];
    if (!shop) {
        shop = std::make_unique<Shop>(state.range(0) != 0);
    }
    return *shop;
}

// Uses the same seed and order of draws as BM_Raw_GetProduitByCode, so both look up the same
// sequence of codes. The product is drawn before its code; swapping the two would break the
// pairing.
void BM_GetProduitByCode(benchmark::State& state) {
    auto& s = ShopFor(state).store();
    std::mt19937 rng(7);
    for (auto _ : state) {
        const int p = 1 + static_cast<int>(rng() % kProduits);
        auto r = s.GetProduitByCode(CodeOf(p, static_cast<int>(rng() % kCodesParProduit)), p % 10 == 0 ? 2 : 1);
        // SkipWithError only marks the run as failed and does not leave the loop, hence the break.
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        // Makes the compiler treat the result as used, so that it cannot drop the work that
        // produced it.
        benchmark::DoNotOptimize(r);
    }
}

void BM_GetProduit(benchmark::State& state) {
    auto& s = ShopFor(state).store();
    std::mt19937 rng(8);
    for (auto _ : state) {
        const int p = 1 + static_cast<int>(rng() % kProduits);
        // No code is looked up here. The text given in its place is the one RawGetProduit writes
        // to the product's Code.
        auto r = s.GetProduit(p, p % 10 == 0 ? 2 : 1, "manuel");
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_GetClient(benchmark::State& state) {
    auto& s = ShopFor(state).store();
    std::mt19937 rng(9);
    for (auto _ : state) {
        // The second argument is the pdv, and the fill puts all clients in pdv 1.
        auto r = s.GetClient(1 + static_cast<int>(rng() % kClients), 1);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

// A 30-line sale: the basket is stored as an unfinished sale (not timed), then
// the finished sale replaces it.
// A basket of kLignes lines stored as an unfinished sale, made in one
// transaction so that the setup of each timed sale stays short.
struct Basket {
    int64_t clientID = 0;
    // Row id of the unfinished sale, which storing the finished one has to remove.
    int64_t tempID = 0;
    std::vector<metier::VenteD> lines;
    // Sum of the participations of the lines, the amount taken from the client's balance, not the
    // sum of the full prices.
    int64_t total = 0;
};

// Writes through the store's connection, also for the bare SQLite benchmark, so both start from
// the same kind of rows. With equal seeds they also draw the same clients and products.
Basket MakeBasket(Shop& shop, std::mt19937& rng) {
    Basket b;
    b.clientID = 1 + static_cast<int>(rng() % kClients);
    auto tx = shop.store().DB()->Begin();
    Must(tx ? support::Error() : tx.error(), "begin basket");
    // The NULL ticket marks the sale as unfinished. The bare version's DELETE checks for it before
    // removing the row.
    Must((*tx)->Exec("INSERT INTO vente (v_client, v_pdv, v_ticket, v_date) VALUES (?, 1, NULL, datetime('now'))",
                     {b.clientID}),
         "temp sale");
    // Must be read before the lines are inserted, as each insert replaces the connection's last
    // row id.
    b.tempID = (*tx)->LastInsertRowID();
    for (int i = 0; i < kLignes; ++i) {
        metier::VenteD l;
        l.Vid = b.tempID;
        // Products are drawn with repetition and from either pdv, so one basket can hold the same
        // product twice.
        l.ProduitID = 1 + static_cast<int>(rng() % kProduits);
        l.CodeProduit = CodeOf(static_cast<int>(l.ProduitID), 0);
        l.Quantite = 1;
        // The figures of a line belong together: 50 percent of a price of 250 is a participation
        // of 125, which is also what the total grows by. Change one and the others must follow.
        l.Prix = 250;
        l.Participation = 125;
        l.PartPourcent = 50;
        b.total += 125;
        Must((*tx)->Exec("INSERT INTO vente_d (vd_vid, vd_produit, vd_code, vd_qte, vd_prix, vd_part, "
                         "vd_partpourcent) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {l.Vid, l.ProduitID, l.CodeProduit, l.Quantite, l.Prix, l.Participation, l.PartPourcent}),
             "temp line");
        // The row id exists only after the insert, so the line is copied into the basket after
        // this step.
        l.ID = (*tx)->LastInsertRowID();
        b.lines.push_back(l);
    }
    Must(tx->End({}), "commit basket");
    return b;
}

void BM_PostLocalVente(benchmark::State& state) {
    auto& shop = ShopFor(state);
    auto& s = shop.store();
    std::mt19937 rng(10);
    for (auto _ : state) {
        // Building the basket writes to the disk too, and that must not count as part of the sale.
        state.PauseTiming();
        const Basket b = MakeBasket(shop, rng);
        vente::Model sale;
        sale.PdvID = 1;
        sale.ClientID = b.clientID;
        sale.Date = support::Now();
        sale.Total = b.total;
        sale.FaitPar = 1;
        // The whole amount goes to one means of payment, as in the bare version, where the other
        // v_mp_ columns get 0.
        sale.MpEsp = b.total;
        // The total at full price: participations are half the price, so 3750 becomes 7500, which
        // is 30 × 250.
        sale.TotalReel = 2 * b.total;
        state.ResumeTiming();
        // The temporary sale's id goes along so that the finished sale takes its place. Each
        // iteration leaves one more finished sale with 30 lines in the database.
        auto ticket = s.PostLocalVente(sale, b.lines, b.tempID);
        if (!ticket) {
            state.SkipWithError(ticket.error().message().c_str());
            break;
        }
    }
}

void BM_GetCategories(benchmark::State& state) {
    auto& s = ShopFor(state).store();
    for (auto _ : state) {
        auto r = s.GetCategories();
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_GetParentCategories(benchmark::State& state) {
    auto& s = ShopFor(state).store();
    std::mt19937 rng(11);
    for (auto _ : state) {
        // Category ids start at 1. The bare version draws the same ids from the same seed.
        auto r = s.GetParentCategories(1 + static_cast<int>(rng() % kCategories));
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

// ---- The floor: bare SQLite ------------------------------------------------

class Raw {
public:
    explicit Raw(const std::string& file) {
        // NOMUTEX turns off SQLite's lock on the connection, so a Raw must not be used by two
        // threads at once.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw open: %s\n", sqlite3_errmsg(db_));
            std::exit(1);
        }
        // The store keeps its own connection to this file, so a lock can be held elsewhere.
        // Waiting as long as the store does avoids an immediate SQLITE_BUSY.
        sqlite3_busy_timeout(db_, store::sql::kBusyTimeoutMs);
        // The store's setting, so that commits cost the same.
        Exec("PRAGMA synchronous=FULL");
    }
    // Statements are finalized first, because sqlite3_close_v2 keeps a connection alive as long as
    // it has statements left.
    ~Raw() {
        for (auto* st : stmts_) {
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db_);
    }
    // The object owns the connection and its statements; a copy would release them a second time.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    // The returned statement belongs to this object, and callers must not finalize it. Benchmarks
    // call this before their loop, so compiling the SQL is not timed.
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw prepare: %s\n", sqlite3_errmsg(db_));
            std::exit(1);
        }
        stmts_.push_back(st);
        return st;
    }
    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw exec: %s\n", sqlite3_errmsg(db_));
            std::exit(1);
        }
    }
    sqlite3* db() const { return db_; }

    // One read transaction around a read's statements, as the store does.
    void Begin() { Run(begin_ ? begin_ : (begin_ = Prepare("BEGIN"))); }
    // Like BEGIN, this is prepared at its first use and kept. The pointer is also in stmts_, which
    // is where it gets released.
    void Commit() { Run(commit_ ? commit_ : (commit_ = Prepare("COMMIT"))); }

private:
    // The reset makes the statement ready for its next step.
    void Run(sqlite3_stmt* st) {
        sqlite3_step(st);
        sqlite3_reset(st);
    }

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> stmts_;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
};

// Copies a text column, with NULL becoming an empty string. sqlite3_column_text comes before
// sqlite3_column_bytes because it may convert the value, and the length has to be that of the
// converted text.
std::string Text(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p == nullptr ? std::string() : std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

// Opens one bare connection per variant and keeps it. Asking ShopFor for the path also makes sure
// that the database has been built and filled before it is opened.
Raw& RawFor(const benchmark::State& state) {
    static std::map<bool, std::unique_ptr<Raw>> raws;
    auto& raw = raws[state.range(0) != 0];
    if (!raw) {
        raw = std::make_unique<Raw>(ShopFor(state).file());
    }
    return *raw;
}

// The product read's statements: the product with its stock, then its
// category's label.
struct RawProduit {
    // The stock is gathered by three subqueries, so a product without stock rows still gives a
    // row: COALESCE turns its missing sum into 0, while its two dates stay NULL and are read as
    // empty strings.
    explicit RawProduit(Raw& raw)
        : produit(raw.Prepare("SELECT p_id, p_pdv, p_libelle, p_famille, p_prix_vente, p_participation, p_vendupoids, "
                              "p_poids, p_dlc_req, p_tension, p_partpourcent, p_solidaire, "
                              "(SELECT COALESCE(SUM(s_qte), 0) FROM stock WHERE s_produit = p_id) AS s_qte, "
                              "(SELECT MIN(s_dlc) FROM stock WHERE s_produit = p_id) AS s_dlc, "
                              "(SELECT MIN(s_dluo) FROM stock WHERE s_produit = p_id) AS s_dluo "
                              "FROM produit WHERE p_pdv = ? AND p_id = ? LIMIT 1")),
          categorie(raw.Prepare("SELECT cat_libelle FROM categories WHERE cat_id = ?")) {}

    // Returns true only if both the product and its category are found. A product asked for under
    // the wrong pdv gives false and leaves p untouched; a missing category gives false with p
    // already filled except for the label.
    bool Read(int64_t id, int64_t pdv, metier::Produit& p) {
        // The pdv is bound first because the WHERE clause names p_pdv before p_id.
        sqlite3_bind_int64(produit, 1, pdv);
        sqlite3_bind_int64(produit, 2, id);
        bool found = sqlite3_step(produit) == SQLITE_ROW;
        if (found) {
            p.ID = sqlite3_column_int64(produit, 0);
            p.PdvID = sqlite3_column_int64(produit, 1);
            p.Nom = Text(produit, 2);
            p.CategorieID = sqlite3_column_int64(produit, 3);
            p.PrixReelCentimes = static_cast<int64_t>(sqlite3_column_double(produit, 4) * 100);
            p.ParticipationCentimes = static_cast<int64_t>(sqlite3_column_double(produit, 5) * 100);
            p.VenduPoids = sqlite3_column_int64(produit, 6) != 0;
            p.Poids = sqlite3_column_int64(produit, 7);
            p.DlcReq = sqlite3_column_int64(produit, 8) != 0;
            p.SousTension = sqlite3_column_int64(produit, 9) != 0;
            p.PartPourcent = sqlite3_column_int64(produit, 10);
            p.Solidaire = sqlite3_column_int64(produit, 11) != 0;
            p.Stock = sqlite3_column_int64(produit, 12);
            p.DLC = Text(produit, 13);
            p.DLUO = Text(produit, 14);
        }
        // Columns can't be read after the reset, so everything needed later, such as CategorieID,
        // has already been copied into p.
        sqlite3_reset(produit);
        if (!found) {
            return false;
        }
        sqlite3_bind_int64(categorie, 1, p.CategorieID);
        found = sqlite3_step(categorie) == SQLITE_ROW;
        if (found) {
            p.Categorie = Text(categorie, 0);
        }
        sqlite3_reset(categorie);
        return found;
    }

    // Both statements are owned by the Raw they were prepared on, which must outlive this object.
    sqlite3_stmt* produit;
    sqlite3_stmt* categorie;
};

// Each floor's read is a function of its own, so that a profile gives its cost
// per call beside the store's (bench/store/callgrind.py).
[[gnu::noinline]] bool RawGetProduitByCode(Raw& raw, RawProduit& read, sqlite3_stmt* code, const std::string& value,
                                           int64_t pdv, metier::Produit& out) {
    // The code lookup and the product read share one transaction, so they see the same state of
    // the database.
    raw.Begin();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding doesn't depend
    // on how long the string lives.
    sqlite3_bind_text(code, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(code) == SQLITE_ROW;
    const int64_t id = found ? sqlite3_column_int64(code, 0) : 0;
    sqlite3_reset(code);
    // An unknown code skips the product read, but the transaction is still closed below.
    const bool readOk = found && read.Read(id, pdv, out);
    raw.Commit();
    out.Code = value;
    return readOk;
}

void BM_Raw_GetProduitByCode(benchmark::State& state) {
    auto& raw = RawFor(state);
    // Prepared once per run of the benchmark, before the loop, so an iteration pays only for
    // binding and stepping.
    RawProduit read(raw);
    sqlite3_stmt* code = raw.Prepare("SELECT cod_prod FROM code WHERE cod_value = ? LIMIT 1");
    std::mt19937 rng(7);
    for (auto _ : state) {
        const int p = 1 + static_cast<int>(rng() % kProduits);
        metier::Produit out;
        if (!RawGetProduitByCode(raw, read, code, CodeOf(p, static_cast<int>(rng() % kCodesParProduit)),
                                 p % 10 == 0 ? 2 : 1, out)) {
            state.SkipWithError("produit introuvable");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}

[[gnu::noinline]] bool RawGetProduit(Raw& raw, RawProduit& read, int64_t id, int64_t pdv, metier::Produit& out) {
    raw.Begin();
    const bool readOk = read.Read(id, pdv, out);
    raw.Commit();
    out.Code = "manuel";
    return readOk;
}

void BM_Raw_GetProduit(benchmark::State& state) {
    auto& raw = RawFor(state);
    RawProduit read(raw);
    std::mt19937 rng(8);
    for (auto _ : state) {
        const int p = 1 + static_cast<int>(rng() % kProduits);
        metier::Produit out;
        if (!RawGetProduit(raw, read, p, p % 10 == 0 ? 2 : 1, out)) {
            state.SkipWithError("produit introuvable");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}

[[gnu::noinline]] bool RawGetClient(Raw& raw, sqlite3_stmt* client, sqlite3_stmt* tarifs, int64_t id,
                                    metier::Client& c) {
    raw.Begin();
    sqlite3_bind_int64(client, 1, id);
    sqlite3_bind_int64(client, 2, 1);
    // Leaving early needs the same reset and commit as the normal path; otherwise the next call's
    // BEGIN would find a transaction still open.
    if (sqlite3_step(client) != SQLITE_ROW) {
        sqlite3_reset(client);
        raw.Commit();
        return false;
    }
    c.ID = sqlite3_column_int64(client, 0);
    c.Nom = Text(client, 1);
    c.Prenom = Text(client, 2);
    c.Email = Text(client, 3);
    c.Solde = sqlite3_column_int64(client, 4);
    // A date that can't be parsed, an empty text from NULL included, becomes a default Time
    // instead of failing the read.
    c.Dated = support::ParseDB(Text(client, 5)).value_or(support::Time());
    c.Datef = support::ParseDB(Text(client, 6)).value_or(support::Time());
    c.Beneficiaire = sqlite3_column_int64(client, 7);
    c.Organization = Text(client, 8);
    // The index jumps from 8 to 10 because column 9, c_dernpass, is selected but not copied.
    c.Solidaire = sqlite3_column_int64(client, 10) != 0;
    c.TauxSolidaire = sqlite3_column_int64(client, 11);
    c.PdvID = sqlite3_column_int64(client, 12);
    c.Message = Text(client, 13);
    sqlite3_reset(client);
    sqlite3_bind_int64(tarifs, 1, c.ID);
    // Runs twice for the clients made by the fill, which have two tariffs each. A client without
    // tariffs would simply keep an empty list.
    while (sqlite3_step(tarifs) == SQLITE_ROW) {
        client::Tarif t;
        t.ID = sqlite3_column_int64(tarifs, 0);
        t.ClientID = sqlite3_column_int64(tarifs, 1);
        t.CategorieID = sqlite3_column_int64(tarifs, 2);
        t.Produit = sqlite3_column_int64(tarifs, 3);
        t.QuantiteMax = sqlite3_column_int64(tarifs, 4);
        t.Reduc = sqlite3_column_int64(tarifs, 5);
        t.Nprix = sqlite3_column_int64(tarifs, 6);
        t.Debut = support::ParseDB(Text(tarifs, 7)).value_or(support::Time());
        t.Fin = support::ParseDB(Text(tarifs, 8)).value_or(support::Time());
        t.Supprime = sqlite3_column_int64(tarifs, 9) != 0;
        c.Tarifs.push_back(t);
    }
    sqlite3_reset(tarifs);
    raw.Commit();
    return true;
}

void BM_Raw_GetClient(benchmark::State& state) {
    auto& raw = RawFor(state);
    sqlite3_stmt* client = raw.Prepare(
        "SELECT c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, c_org, "
        "c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message FROM client WHERE c_id = ? AND c_pdv = ?");
    sqlite3_stmt* tarifs = raw.Prepare(
        "SELECT t_id, t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin, t_supprime FROM tarif "
        "WHERE t_client = ? ORDER BY t_client DESC, t_cat DESC, t_produit DESC");
    std::mt19937 rng(9);
    for (auto _ : state) {
        metier::Client c;
        if (!RawGetClient(raw, client, tarifs, 1 + static_cast<int>(rng() % kClients), c)) {
            state.SkipWithError("client introuvable");
            break;
        }
        benchmark::DoNotOptimize(c);
    }
}

[[gnu::noinline]] std::vector<categorie::Categorie> RawGetCategories(sqlite3_stmt* all) {
    std::vector<categorie::Categorie> out;
    // A single SELECT is its own read transaction in SQLite, so there is no Begin or Commit here.
    // The reset after the loop ends it.
    while (sqlite3_step(all) == SQLITE_ROW) {
        // The values are given by position, so the columns of the SELECT must keep the order of
        // Categorie's members.
        out.push_back({sqlite3_column_int64(all, 0), Text(all, 1), sqlite3_column_int64(all, 2)});
    }
    sqlite3_reset(all);
    return out;
}

void BM_Raw_GetCategories(benchmark::State& state) {
    auto& raw = RawFor(state);
    sqlite3_stmt* all = raw.Prepare(
        "SELECT cat_id, COALESCE(cat_libelle, '') AS cat_libelle, COALESCE(cat_pid, 0) AS cat_pid FROM categories");
    for (auto _ : state) {
        auto out = RawGetCategories(all);
        benchmark::DoNotOptimize(out);
    }
}

// Climbs from a category to its ancestors, nearest first. If 12 has parent 3 and 3 has parent 0,
// the result is {3, 0}. A missing category or a NULL parent ends the climb without adding
// anything.
[[gnu::noinline]] std::vector<int64_t> RawGetParentCategories(Raw& raw, sqlite3_stmt* parent, int64_t id) {
    std::vector<int64_t> out;
    raw.Begin();
    for (;;) {
        sqlite3_bind_int64(parent, 1, id);
        // The NULL test is needed because sqlite3_column_int64 returns 0 for NULL, which would be
        // added as if it were a stored parent of 0.
        const bool row = sqlite3_step(parent) == SQLITE_ROW && sqlite3_column_type(parent, 0) != SQLITE_NULL;
        const int64_t pid = row ? sqlite3_column_int64(parent, 0) : 0;
        sqlite3_reset(parent);
        // A parent already in the list means a loop. With 5 under 7 and 7 under 5, starting at 5
        // gives {7, 5}, and the next parent, 7, ends it.
        if (!row || std::find(out.begin(), out.end(), pid) != out.end()) {
            break;
        }
        out.push_back(pid);
        if (pid == 0) {
            break;
        }
        id = pid;
    }
    raw.Commit();
    return out;
}

void BM_Raw_GetParentCategories(benchmark::State& state) {
    auto& raw = RawFor(state);
    sqlite3_stmt* parent = raw.Prepare("SELECT cat_pid FROM categories WHERE cat_id = ?");
    std::mt19937 rng(11);
    for (auto _ : state) {
        // An empty list is a valid answer, so there is no failure to check for here.
        auto out = RawGetParentCategories(raw, parent, 1 + static_cast<int>(rng() % kCategories));
        benchmark::DoNotOptimize(out);
    }
}

// The finished sale's statements in one write transaction, at the store's
// synchronous setting.
void BM_Raw_PostLocalVente(benchmark::State& state) {
    // Two connections to one file are at work: the shop's writes the basket, and the bare one runs
    // the timed sale. MakeBasket commits before the timed part begins, so its write lock is gone
    // by then.
    auto& shop = ShopFor(state);
    auto& raw = RawFor(state);
    // The counter is raised first and read afterwards in the same write transaction, so no other
    // writer can get the same number. A counter at 41 becomes 42, and the sale gets ticket 42.
    sqlite3_stmt* step = raw.Prepare("UPDATE ticket_counter SET last_ticket = last_ticket + 1 WHERE pv_id = ?");
    sqlite3_stmt* last = raw.Prepare("SELECT last_ticket FROM ticket_counter WHERE pv_id = ?");
    sqlite3_stmt* vente = raw.Prepare(
        "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_rendu, v_caisse, v_faitpar, v_ticket, v_mp_esp, "
        "v_mp_chq, v_mp_cb, v_mp_autre, v_mp_r1, v_mp_r2, v_mp_r3, v_mp_r4, v_total_reel) VALUES (?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* ligne = raw.Prepare(
        "INSERT INTO vente_d (vd_vid, vd_produit, vd_qte, vd_prix, vd_part, vd_remise, vd_partpourcent, vd_code) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The numbered parameters let the date be bound once and used three times. c_dernpass only
    // moves forward: it is set if NULL or older than the sale, and kept otherwise.
    sqlite3_stmt* solde = raw.Prepare(
        "UPDATE client SET c_solde = c_solde - ?1, c_dernpass = CASE WHEN c_dernpass IS NULL OR c_dernpass < ?2 "
        "THEN ?2 ELSE c_dernpass END WHERE c_id = ?3");
    sqlite3_stmt* delVente = raw.Prepare("DELETE FROM vente WHERE v_id = ? AND v_ticket IS NULL");
    sqlite3_stmt* delLignes = raw.Prepare("DELETE FROM vente_d WHERE vd_vid = ?");
    // Takes the write lock at once, so any waiting for another writer happens here and not at the
    // first UPDATE.
    sqlite3_stmt* begin = raw.Prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = raw.Prepare("COMMIT");
    // Runs a statement that has no result to read. The reset comes before the return, so the
    // statement can be used again even after a failure.
    auto run = [](sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    };
    std::mt19937 rng(10);
    for (auto _ : state) {
        state.PauseTiming();
        const Basket b = MakeBasket(shop, rng);
        const int64_t total = b.total;
        const std::string date = support::FormatDB(support::Now());
        state.ResumeTiming();
        // From here on a failed step makes ok false, and the && then skips the statements that
        // follow, COMMIT included.
        bool ok = run(begin);
        sqlite3_bind_int64(step, 1, 1);
        ok = ok && run(step);
        sqlite3_bind_int64(last, 1, 1);
        // Stepped directly and not through run, whose reset would discard the row before the
        // ticket is read.
        ok = ok && sqlite3_step(last) == SQLITE_ROW;
        const int64_t ticket = sqlite3_column_int64(last, 0);
        sqlite3_reset(last);
        // Entry i goes to parameter i + 1, in the order of the INSERT's 17 columns. The 0 at index
        // 2 only holds the place of the date, which is bound as text in the loop.
        const int64_t vals[] = {1, b.clientID, 0, total, 0, 0, 1, ticket, total, 0, 0, 0, 0, 0, 0, 0, 2 * total};
        for (int i = 0; i < 17; ++i) {
            if (i == 2) {
                sqlite3_bind_text(vente, 3, date.data(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(vente, i + 1, vals[i]);
            }
        }
        ok = ok && run(vente);
        // Taken before the lines are inserted, since their inserts change the last row id and all
        // of them need the id of the sale.
        const int64_t venteID = sqlite3_last_insert_rowid(raw.db());
        for (const auto& l : b.lines) {
            sqlite3_bind_int64(ligne, 1, venteID);
            sqlite3_bind_int64(ligne, 2, l.ProduitID);
            sqlite3_bind_int64(ligne, 3, l.Quantite);
            sqlite3_bind_int64(ligne, 4, l.Prix);
            sqlite3_bind_int64(ligne, 5, l.Participation);
            // vd_remise has no value for these lines, as the basket carries no discount.
            sqlite3_bind_null(ligne, 6);
            sqlite3_bind_int64(ligne, 7, l.PartPourcent);
            sqlite3_bind_text(ligne, 8, l.CodeProduit.data(), static_cast<int>(l.CodeProduit.size()), SQLITE_TRANSIENT);
            ok = ok && run(ligne);
        }
        sqlite3_bind_int64(solde, 1, total);
        sqlite3_bind_text(solde, 2, date.data(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(solde, 3, b.clientID);
        ok = ok && run(solde);
        // The temporary sale and its lines are removed by separate statements in the transaction
        // that stores the finished sale, so another connection sees one or the other, never both.
        sqlite3_bind_int64(delVente, 1, b.tempID);
        ok = ok && run(delVente);
        sqlite3_bind_int64(delLignes, 1, b.tempID);
        ok = ok && run(delLignes);
        ok = ok && run(commit);
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(raw.db()));
            break;
        }
    }
}

// The two arguments are what state.range(0) returns, 0 for the database without indexes and 1 for
// the one with them. Each is repeated five times and only the aggregates, such as mean and median,
// are reported.
void Args(benchmark::internal::Benchmark* b) {
    b->ArgName("indexes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_GetProduitByCode)->Apply(Args);
BENCHMARK(BM_GetProduit)->Apply(Args);
BENCHMARK(BM_GetClient)->Apply(Args);
// A sale waits for the disk: a fixed number of them per repetition.
void SaleArgs(benchmark::internal::Benchmark* b) {
    Args(b);
    // With a fixed count the library makes no trial runs to find one. Five repetitions of 100 add
    // 500 finished sales to each variant for each sale benchmark.
    b->Iterations(100);
}

BENCHMARK(BM_PostLocalVente)->Apply(SaleArgs);
BENCHMARK(BM_GetCategories)->Apply(Args);
BENCHMARK(BM_GetParentCategories)->Apply(Args);
BENCHMARK(BM_Raw_GetProduitByCode)->Apply(Args);
BENCHMARK(BM_Raw_GetProduit)->Apply(Args);
BENCHMARK(BM_Raw_GetClient)->Apply(Args);
BENCHMARK(BM_Raw_PostLocalVente)->Apply(SaleArgs);
BENCHMARK(BM_Raw_GetCategories)->Apply(Args);
BENCHMARK(BM_Raw_GetParentCategories)->Apply(Args);

}  // namespace
