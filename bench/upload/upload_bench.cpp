// The cashier's pace while the till uploads its stored sales: one product
// lookup and one basket line written every 2 ms, first with nothing else going
// on, then while 1 000 stored sales of 5 lines go to the central-server double
// on loopback. Prints the median, 99th percentile and worst time of each
// operation in both phases; the goal is a line write's 99th percentile during
// the upload within twice the idle one.
//
// An upload of 1 000 sales lasts a fraction of a second, about a hundred line
// writes: too few for a 99th percentile that holds from one run to the next.
// Each iteration is one round (1 000 sales stored again, an idle phase, the
// upload), and the percentiles are those of all rounds' samples together; the
// idle phases are spread over the run like the uploads, so both see the same
// machine.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "data/network/client.h"
#include "data/store/refresh.h"
#include "data/store/sqlco.h"
#include "testsupport/central_server.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSales = 1000;
constexpr int kLinesPerSale = 5;
constexpr auto kPace = std::chrono::milliseconds(2);
// Per round: about as long as the upload, just before it, so that both
// phases see the same moments of the machine (the disk's slow syncs come in
// bursts).
constexpr auto kIdle = std::chrono::milliseconds(400);
constexpr int kRounds = 40;

void Must(const support::Error& err, const char* what) {
    if (err) {
        std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
        std::exit(1);
    }
}

struct Times {
    std::vector<double> lookup;  // ms
    std::vector<double> write;   // ms
};

double Pct(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// The cashier: a lookup and a line write on a basket every kPace until stop.
Times Cashier(store::Sqlco& s, const std::vector<std::string>& codes, int64_t basket, const std::atomic<bool>& stop,
              Clock::duration atMost) {
    Times t;
    const auto end = Clock::now() + atMost;
    auto next = Clock::now();
    size_t k = 0;
    while (!stop.load() && Clock::now() < end) {
        const std::string& code = codes[k++ % codes.size()];
        auto t0 = Clock::now();
        auto p = s.GetProduitByCode(code, 1);
        auto t1 = Clock::now();
        Must(p ? support::Error() : p.error(), "lookup");
        metier::VenteD line;
        line.Vid = basket;
        line.ProduitID = p->ID;
        line.CodeProduit = code;
        line.Quantite = 1;
        line.Prix = 250;
        auto id = s.CreateTempVenteD(line);
        auto t2 = Clock::now();
        Must(id ? support::Error() : id.error(), "line write");
        t.lookup.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        t.write.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        next += kPace;
        std::this_thread::sleep_until(next);
    }
    return t;
}

void BM_CashierDuringUpload(benchmark::State& state) {
    testsupport::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "conf").c_str(), 1);
    fs::create_directories(cfg::GetDataPath());
    cfg::Preferences prefs = cfg::GetDefaultPreferences();
    prefs.ReqTimeout = 30;
    Must(cfg::SavePreferences(prefs), "preferences");
    network::Setup(prefs);

    testsupport::CentralServer server;
    Must(server.Start(), "server");
    fs::create_directories(dir.path() / "db");
    auto opened = store::OpenDB((dir.path() / "db").string());
    Must(opened ? support::Error() : opened.error(), "open");
    store::Sqlco& s = **opened;
    Must(s.Migrate(), "migrate");
    s.SetAPIURL(server.APIBase());
    Must(s.Exec(server.Token()), "refresh");

    std::vector<std::string> codes;
    for (const auto& c : server.Fixture().codes) {
        codes.push_back(c.Value);
    }
    metier::Client client;
    client.ID = server.Fixture().clients.front().ID;
    client.PdvID = 1;

    std::vector<metier::VenteD> lines(kLinesPerSale);
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].ProduitID = static_cast<int64_t>(i) + 1;
        lines[i].CodeProduit = codes[i];
        lines[i].Quantite = 1;
        lines[i].Prix = 250;
        lines[i].Participation = 100;
    }
    vente::Model sale;
    sale.PdvID = 1;
    sale.ClientID = client.ID;
    sale.Date = support::Now();
    sale.Total = 1250;
    sale.FaitPar = 1;

    Times idle;
    Times busy;
    double uploadMs = 0;
    int failures = 0;
    for (auto _ : state) {
        for (int n = 0; n < kSales; ++n) {
            auto t = s.PostLocalVente(sale, lines, 0);
            Must(t ? support::Error() : t.error(), "sale");
        }
        auto basket = s.CreateTempVente(client);
        Must(basket ? support::Error() : basket.error(), "basket");
        const std::atomic<bool> never{false};
        Times i = Cashier(s, codes, *basket, never, kIdle);
        std::atomic<bool> stop{false};
        Times b;
        std::thread cashier([&] { b = Cashier(s, codes, *basket, stop, std::chrono::minutes(10)); });
        const auto t0 = Clock::now();
        // A pass that fails (a deletion that never got the write lock) is
        // reported, not fatal: it is one of the figures.
        if (auto err = s.SynchronizeVente(server.Token())) {
            const std::string& text = err.message();
            std::printf("upload failed: %s\n", text.substr(0, text.find('\n')).c_str());
            ++failures;
        }
        uploadMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        stop = true;
        cashier.join();
        Must(s.DeleteVente(*basket), "basket");
        Must(s.DB()->Exec("DELETE FROM vente_d WHERE vd_vid IN (SELECT v_id FROM vente WHERE v_ticket NOT NULL)"),
             "left lines");
        Must(s.DB()->Exec("DELETE FROM vente WHERE v_ticket NOT NULL"), "left sales");
        idle.lookup.insert(idle.lookup.end(), i.lookup.begin(), i.lookup.end());
        idle.write.insert(idle.write.end(), i.write.begin(), i.write.end());
        busy.lookup.insert(busy.lookup.end(), b.lookup.begin(), b.lookup.end());
        busy.write.insert(busy.write.end(), b.write.begin(), b.write.end());
    }
    std::printf("\n%-22s %8s %8s %8s %8s\n", "(ms)", "n", "p50", "p99", "max");
    auto row = [](const char* name, const std::vector<double>& v) {
        std::printf("%-22s %8zu %8.3f %8.3f %8.3f\n", name, v.size(), Pct(v, 0.5), Pct(v, 0.99), Pct(v, 1.0));
    };
    row("lookup idle", idle.lookup);
    row("lookup during upload", busy.lookup);
    row("line write idle", idle.write);
    row("line write during", busy.write);
    std::printf("line write p99 during / idle: %.2f; upload of %d sales: %.0f ms; failed passes: %d; rounds: %d\n",
                Pct(busy.write, 0.99) / Pct(idle.write, 0.99), kSales,
                uploadMs / static_cast<double>(state.iterations()), failures, static_cast<int>(state.iterations()));
    state.counters["write_p99_idle_ms"] = Pct(idle.write, 0.99);
    state.counters["write_p99_upload_ms"] = Pct(busy.write, 0.99);
    state.counters["lookup_p99_idle_ms"] = Pct(idle.lookup, 0.99);
    state.counters["lookup_p99_upload_ms"] = Pct(busy.lookup, 0.99);
    state.counters["failed_passes"] = failures;
    state.counters["upload_ms"] = uploadMs / static_cast<double>(state.iterations());
    Must(store::CloseDB(s), "close");
    server.Stop();
}
BENCHMARK(BM_CashierDuringUpload)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();

}  // namespace
