// The basket's rules against the real SQLite store of a large shop (100 000
// products, 200 000 codes, 300 000 stock rows, 200 categories): adding a code to
// a basket of 100 lines, and pricing a 100-line basket again (the reload).
// Each benchmark reports the median of its iterations as "median_us". Each stored
// line is a write transaction of its own, synchronised to the disk: run with
// CAISSE_BENCH_DIR=/dev/shm to see the time without the disk's part.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "benchshop/shop_data.h"
#include "core/cfg/preferences.h"
#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "data/store/sqlco.h"

namespace {

namespace fs = std::filesystem;

// The large shop's sizes, its codes and Must.
using namespace benchshop;

constexpr int kLignes = 100;

// The basket screen's channels with a task draining each.
struct Screen {
    Screen() {
        tasks.emplace_back([this] {
            while (panier.Recv()) {
            }
        });
        tasks.emplace_back([this] {
            while (total.Recv()) {
            }
        });
        tasks.emplace_back([this] {
            while (message.Recv()) {
            }
        });
    }
    ~Screen() {
        panier.Close();
        total.Close();
        message.Close();
        for (auto& t : tasks) {
            t.join();
        }
    }
    support::Chan<metier::ScreenSignal> panier, total;
    support::Chan<std::string> message;
    std::vector<std::thread> tasks;
};

// The folder of the database: CAISSE_BENCH_DIR when set (for example a tmpfs
// folder, to tell the disk's synchronous writes from the rest), else the
// temporary folder.
fs::path BaseDir() {
    const char* dir = std::getenv("CAISSE_BENCH_DIR");
    return dir != nullptr && *dir != 0 ? fs::path(dir) : fs::temp_directory_path();
}

// The shop, the logged-in session and a client with an open sale, built once.
class Shop {
public:
    Shop() : dir_(BaseDir() / ("caisse_metier_bench_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "conf");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "conf").c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        Must(cfg::SavePreferences(cfg::GetDefaultPreferences()), "preferences");
        auto opened = store::OpenDB(dir_.string());
        Must(opened ? support::Error() : opened.error(), "open");
        store_ = *opened;
        Must(store_->Migrate(), "migrate");
        Fill();
        Must(metier::Setup(store_, "http://127.0.0.1:9"), "setup");
        auto pdv = store_->GetPdvByID(1);
        Must(pdv ? support::Error() : pdv.error(), "pdv");
        metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(*pdv));
        metier::User u;
        u.ID = 1;
        u.PdvID = 1;
        metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(u));
    }
    ~Shop() {
        store::CloseDB(*store_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A fresh sale for client 1 with n lines of random products.
    std::shared_ptr<metier::Client> Sale(Screen& screen, int n, std::mt19937& rng) {
        metier::CurrentClient.reset();
        metier::ClientsEnAttente.clear();
        Must(metier::StartVente(1), "start");
        auto c = std::shared_ptr<metier::Client>(metier::CurrentClient);
        for (int i = 0; i < n; ++i) {
            Must(Add(*c, screen, rng), "add");
        }
        return c;
    }

    support::Error Add(metier::Client& c, Screen& screen, std::mt19937& rng) {
        const int p = 1 + static_cast<int>(rng() % kProduits);
        return c.Panier->AddPanier(CodeOf(p, static_cast<int>(rng() % kCodesParProduit)), "", "", true, &screen.panier,
                                   &screen.total, &screen.message);
    }

private:
    void Fill() {
        std::mt19937 rng(42);
        auto tx = store_->DB()->Begin();
        Must(tx ? support::Error() : tx.error(), "begin");
        auto& c = tx->conn();
        benchshop::InsertPdvAndCategories(c, rng);
        Must(c.Exec("INSERT INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, "
                    "c_org, c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message) VALUES (1, 'Durand', "
                    "'Paul', '', 100000000, '2024-01-01 00:00:00+01:00', '2099-01-01 00:00:00+01:00', 0, '', NULL, "
                    "0, 0, 1, '')"),
             "client");
        Must(c.Exec("INSERT INTO tarif (t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin) "
                    "VALUES (1, 5, 0, 0, 50, 0, '2024-01-01 00:00:00+01:00', '2099-01-01 00:00:00+01:00'), "
                    "(1, 0, 77, 10, 20, 0, '2024-01-01 00:00:00+01:00', '2099-01-01 00:00:00+01:00')"),
             "tarif");
        auto produit = c.Prepare(
            "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_tension, p_unite, p_prix_vente, "
            "p_participation, p_vendupoids, p_poids, p_fourn, p_partmax, p_partpourcent, p_solidaire) "
            "VALUES (?, 1, ?, ?, ?, ?, 0, ?, ?, 0, 0, '', 0, 50, 1)");
        auto stock = c.Prepare("INSERT INTO stock (s_id, s_produit, s_qte, s_dlc, s_dluo) VALUES (?, ?, ?, ?, ?)");
        for (int p = 1; p <= kProduits; ++p) {
            const int cents = 2 + 2 * static_cast<int>(rng() % 1000);
            Must(produit->Exec({p, 1 + static_cast<int>(rng() % kCategories), "Produit " + std::to_string(p),
                                rng() % 5 == 0, rng() % 20 == 0, cents / 100.0, (cents / 2) / 100.0}),
                 "produit");
        }
        benchshop::InsertCodes(c, rng);
        for (int s = 1; s <= kProduits * kStockParProduit; ++s) {
            Must(stock->Exec({s, 1 + static_cast<int>(rng() % kProduits), static_cast<int>(rng() % 50),
                              "2027-06-01 00:00:00+00:00", nullptr}),
                 "stock");
        }
        produit = {};
        stock = {};
        Must(tx->End({}), "commit");
        Must(store_->DB()->ExecScript("ANALYZE"), "analyze");
    }

    fs::path dir_;
    std::shared_ptr<store::Sqlco> store_;
};

Shop& TheShop() {
    static Shop shop;
    return shop;
}

void ReportMedian(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::ranges::sort(micros);
    state.counters["median_us"] = micros[micros.size() / 2];
}

// One code added to a basket of 100 lines; the line is taken out again untimed.
void BM_AddPanier(benchmark::State& state) {
    Shop& shop = TheShop();
    Screen screen;
    std::mt19937 rng(7);
    auto c = shop.Sale(screen, kLignes, rng);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto err = shop.Add(*c, screen, rng);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (err) {
            state.SkipWithError(err.message().c_str());
            break;
        }
        state.PauseTiming();
        err = c->Panier->RemoveProduitByIndex(c->VisiblePanierLength(), &screen.panier, &screen.total);
        state.ResumeTiming();
        if (err) {
            state.SkipWithError(err.message().c_str());
            break;
        }
    }
    ReportMedian(state, micros);
}
BENCHMARK(BM_AddPanier)->Unit(benchmark::kMicrosecond);

// For comparison, the store's own part of an addition: the product read and the
// stored line's write (one transaction of its own).
void BM_StoreParts(benchmark::State& state) {
    Shop& shop = TheShop();
    Screen screen;
    std::mt19937 rng(9);
    auto c = shop.Sale(screen, 1, rng);
    const auto store = metier::GetStore();
    std::vector<double> micros;
    for (auto _ : state) {
        const int p = 1 + static_cast<int>(rng() % kProduits);
        const auto start = std::chrono::steady_clock::now();
        if (state.range(0) == 0) {
            auto r = store->GetProduitByCode(CodeOf(p, 0), 1);
            benchmark::DoNotOptimize(r);
        } else {
            metier::VenteD line;
            line.Vid = c->Panier->VenteID;
            line.ProduitID = p;
            line.Quantite = 1;
            auto id = store->CreateTempVenteD(line);
            benchmark::DoNotOptimize(id);
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ReportMedian(state, micros);
}
BENCHMARK(BM_StoreParts)->Arg(0)->Arg(1)->ArgName("write")->Unit(benchmark::kMicrosecond);

// The reload's pricing of a 100-line basket (RedoPanier), and the whole reload.
void BM_RedoPanier(benchmark::State& state) {
    Shop& shop = TheShop();
    Screen screen;
    std::mt19937 rng(8);
    auto c = shop.Sale(screen, kLignes, rng);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto err = state.range(0) == 0 ? metier::RedoPanier(c) : metier::LoadPanier(c);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (err) {
            state.SkipWithError(err.message().c_str());
            break;
        }
    }
    ReportMedian(state, micros);
}
BENCHMARK(BM_RedoPanier)->Arg(0)->Arg(1)->ArgName("load")->Unit(benchmark::kMicrosecond);

}  // namespace
