// The refresh of a large shop (100 000 products, 200 000 codes, 300 000 stock
// rows, 50 000 clients, 100 000 tariffs) from the demo server on loopback, the
// floor it is compared with (parsing the same answers and inserting the same
// rows with reused statements in one transaction), and an upload pass of 1 000
// sales of 10 lines.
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
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "data/db/schema.h"
#include "data/network/client.h"
#include "data/store/refresh.h"
#include "data/store/sqlco.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kProduits = 100000;

void Must(const support::Error& err, const char* what) {
    if (err) {
        std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
        std::exit(1);
    }
}

using testsupport::FreePort;

double PeakMB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A folder of our own, the preferences, the demo server and a store on a fresh file.
class World {
public:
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
                                                              std::to_string(kProduits)});
        api_ = "http://127.0.0.1:" + std::to_string(port) + "/api";
        store_ = Open("db");
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!store_->CheckConnect()) {
            if (std::chrono::steady_clock::now() > deadline) {
                Must(support::Error::New("no answer"), "demo server");
            }
            std::this_thread::sleep_for(50ms);
        }
        auto login = store_->AuthenticateAPI("marie", "soleil");
        Must(login.err, "login");
        token_ = login.token;
    }
    ~World() {
        server_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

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
    static World w;
    return w;
}

void BM_Refresh(benchmark::State& state) {
    World& w = TheWorld();
    auto s = w.Open("refresh");
    store::RefreshTimings total;
    for (auto _ : state) {
        Must(store::RefreshReferenceData(*s, w.token(), &total), "refresh");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["transfer_s"] = total.transfer / n;
    state.counters["decode_s"] = total.decode / n;
    state.counters["insert_s"] = total.insert / n;
    state.counters["index_commit_s"] = total.index / n;
    state.counters["peak_MB"] = PeakMB();
    store::CloseDB(*s);
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same answers parsed, and the same rows inserted with reused statements in
// one transaction into tables without indexes.
void BM_RefreshFloor(benchmark::State& state) {
    World& w = TheWorld();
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
        Must(db->ExecScript("DROP INDEX idx_code_value; DROP INDEX idx_stock_produit; DROP INDEX idx_tarif_client;"),
             "indexes");
        state.ResumeTiming();
        store::ReferenceData data;
        for (size_t i = 0; i < bodies.size(); ++i) {
            Must(store::kReferenceEndpoints[i].decode(bodies[i], data), "decode");
        }
        auto tx = db->Begin();
        Must(tx ? support::Error() : tx.error(), "begin");
        support::Error step;
        for (const auto& ep : store::kReferenceEndpoints) {
            if (!step) {
                step = ep.insert(tx->conn(), data);
            }
        }
        Must(tx->End(step), "insert");
        state.PauseTiming();
        store::CloseDB(*s);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
        lines[i].Prix = 250;
        lines[i].Participation = 100;
        lines[i].PartPourcent = 40;
    }
    vente::Model v;
    v.PdvID = 1;
    v.ClientID = 1001;
    v.Date = support::Now();
    v.Total = 1000;
    v.FaitPar = 1;
    int64_t sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) {
            Must(s->PostLocalVente(v, lines, 0) ? support::Error() : support::Error::New("store"), "store");
        }
        state.ResumeTiming();
        Must(s->SynchronizeVente(w.token()), "upload");
        sent += 1000;
    }
    state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    store::CloseDB(*s);
}
BENCHMARK(BM_UploadPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
