// The store's lookups and the storing of a sale on a database of a large shop:
// 100 000 products, 200 000 codes, 300 000 stock rows, 50 000 clients with
// 100 000 tariffs. Each
// benchmark runs on the database as the schema script makes it (argument 1)
// and on the same database without the script's indexes (argument 0).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/store/sqlco.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProduits = 100000;
constexpr int kCodesParProduit = 2;
constexpr int kStockParProduit = 3;
constexpr int kClients = 50000;
constexpr int kTarifsParClient = 2;
constexpr int kCategories = 200;
constexpr int kLignes = 30;

std::string CodeOf(int produit, int k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "3%012d", produit * kCodesParProduit + k);
    return buf;
}

void Must(const support::Error& err, const char* what) {
    if (err) {
        std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
        std::exit(1);
    }
}

// One database built for the whole run, with or without the indexes.
class Shop {
public:
    explicit Shop(bool indexes)
        : dir_(fs::temp_directory_path() /
               ("caisse_bench_" + std::to_string(::getpid()) + (indexes ? "_idx" : "_noidx"))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        auto opened = store::OpenDB(dir_.string());
        Must(opened ? support::Error() : opened.error(), "open");
        store_ = *opened;
        Must(store_->Migrate(), "migrate");
        Fill();
        if (!indexes) {
            DropIndexes();
        }
    }
    ~Shop() {
        store::CloseDB(*store_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    store::Sqlco& store() { return *store_; }

private:
    void Fill() {
        std::mt19937 rng(42);
        auto tx = store_->DB()->Begin();
        Must(tx ? support::Error() : tx.error(), "begin");
        auto& c = tx->conn();
        Must(c.Exec("INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, "
                    "pv_bloque, pv_ticket) VALUES (1, 'Épicerie', '', '', '', '', '', '', 0, 0)"),
             "pdv");
        Must(c.Exec("INSERT INTO ticket_counter VALUES (1, 0)"), "counter");
        auto cat = c.Prepare("INSERT INTO categories VALUES (?, ?, ?, 0)");
        for (int i = 1; i <= kCategories; ++i) {
            Must(cat->Exec({i, "Catégorie " + std::to_string(i), i <= 10 ? 0 : 1 + static_cast<int>(rng() % 10)}),
                 "categorie");
        }
        auto produit = c.Prepare(
            "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_tension, p_unite, p_prix_vente, "
            "p_participation, p_vendupoids, p_poids, p_fourn, p_partmax, p_partpourcent, p_solidaire) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, '', 0, ?, ?)");
        auto code = c.Prepare("INSERT INTO code (cod_value, cod_prod) VALUES (?, ?)");
        auto stock = c.Prepare("INSERT INTO stock (s_id, s_produit, s_qte, s_dlc, s_dluo) VALUES (?, ?, ?, ?, ?)");
        std::vector<std::pair<std::string, int>> codes;
        for (int p = 1; p <= kProduits; ++p) {
            const double prix = static_cast<double>(rng() % 2000) / 100.0;
            const double participation = static_cast<double>(rng() % 1000) / 100.0;
            Must(produit->Exec({p, p % 10 == 0 ? 2 : 1, 1 + static_cast<int>(rng() % kCategories),
                                "Produit " + std::to_string(p), rng() % 5 == 0, rng() % 20 == 0, prix, participation,
                                rng() % 10 == 0, 0, 50, true}),
                 "produit");
            for (int k = 0; k < kCodesParProduit; ++k) {
                codes.emplace_back(CodeOf(p, k), p);
            }
        }
        // Codes arrive in no particular order.
        std::shuffle(codes.begin(), codes.end(), rng);
        for (const auto& [value, p] : codes) {
            Must(code->Exec({value, p}), "code");
        }
        for (int s = 1; s <= kProduits * kStockParProduit; ++s) {
            const int p = 1 + static_cast<int>(rng() % kProduits);
            char dlc[32];
            std::snprintf(dlc, sizeof dlc, "2027-%02d-%02d 00:00:00+00:00", 1 + static_cast<int>(rng() % 12),
                          1 + static_cast<int>(rng() % 28));
            Must(stock->Exec({s, p, static_cast<int>(rng() % 50), dlc, nullptr}), "stock");
        }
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
            for (int t = 0; t < kTarifsParClient; ++t) {
                Must(tarif->Exec({i, 1 + static_cast<int>(rng() % kCategories)}), "tarif");
            }
        }
        // Statements go before the transaction ends.
        cat = {};
        produit = {};
        code = {};
        stock = {};
        client = {};
        tarif = {};
        Must(tx->End({}), "commit");
        Must(store_->DB()->ExecScript("ANALYZE"), "analyze");
    }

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

Shop& ShopFor(const benchmark::State& state) {
    static std::map<bool, std::unique_ptr<Shop>> shops;
    auto& shop = shops[state.range(0) != 0];
    if (!shop) {
        shop = std::make_unique<Shop>(state.range(0) != 0);
    }
    return *shop;
}

void BM_GetProduitByCode(benchmark::State& state) {
    auto& s = ShopFor(state).store();
    std::mt19937 rng(7);
    for (auto _ : state) {
        const int p = 1 + static_cast<int>(rng() % kProduits);
        auto r = s.GetProduitByCode(CodeOf(p, static_cast<int>(rng() % kCodesParProduit)), p % 10 == 0 ? 2 : 1);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_GetProduit(benchmark::State& state) {
    auto& s = ShopFor(state).store();
    std::mt19937 rng(8);
    for (auto _ : state) {
        const int p = 1 + static_cast<int>(rng() % kProduits);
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
void BM_PostLocalVente(benchmark::State& state) {
    auto& s = ShopFor(state).store();
    std::mt19937 rng(10);
    for (auto _ : state) {
        state.PauseTiming();
        metier::Client client;
        client.ID = 1 + static_cast<int>(rng() % kClients);
        client.PdvID = 1;
        auto temp = s.CreateTempVente(client);
        std::vector<metier::VenteD> lines;
        int64_t total = 0;
        for (int i = 0; i < kLignes && temp; ++i) {
            metier::VenteD l;
            l.Vid = *temp;
            l.ProduitID = 1 + static_cast<int>(rng() % kProduits);
            l.CodeProduit = CodeOf(static_cast<int>(l.ProduitID), 0);
            l.Quantite = 1;
            l.Prix = 250;
            l.Participation = 125;
            l.PartPourcent = 50;
            total += 125;
            auto id = s.CreateTempVenteD(l);
            l.ID = id ? *id : 0;
            lines.push_back(l);
        }
        vente::Model sale;
        sale.PdvID = 1;
        sale.ClientID = client.ID;
        sale.Date = support::Now();
        sale.Total = total;
        sale.FaitPar = 1;
        sale.MpEsp = total;
        sale.TotalReel = 2 * total;
        state.ResumeTiming();
        auto ticket = s.PostLocalVente(sale, lines, temp ? *temp : 0);
        if (!ticket) {
            state.SkipWithError(ticket.error().message().c_str());
            break;
        }
    }
}

void Args(benchmark::internal::Benchmark* b) {
    b->ArgName("indexes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_GetProduitByCode)->Apply(Args);
BENCHMARK(BM_GetProduit)->Apply(Args);
BENCHMARK(BM_GetClient)->Apply(Args);
BENCHMARK(BM_PostLocalVente)->Apply(Args);

}  // namespace
