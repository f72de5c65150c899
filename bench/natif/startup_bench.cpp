// The till program from process start to its login form, and its resident size
// at the login and client screens, with a local database holding a catalogue of
// 100 000 products (downloaded once from the central-server double).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/metier/login.h"
#include "core/metier/state.h"
#include "data/store/sqlco.h"
#include "testsupport/central_server.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kProduits = 100000;
// Nothing answers there: the till starts offline, as it would without network.
constexpr const char* kDeadServer = "http://127.0.0.1:9";

// A configuration folder whose database holds the catalogue.
struct Shop {
    testsupport::TempDir home;
    int instancePort = 0;

    // Works in two stages: with the server double up, a login fills the database; then the
    // database is closed and the double stopped, and the till processes started by Run work on
    // what was stored.
    Shop() {
        ::setenv("XDG_CONFIG_HOME", (home.path() / "conf").c_str(), 1);
        const std::string data = (home.path() / "conf" / "Tolvinar" / "Data").string();
        std::filesystem::create_directories(data);
        testsupport::CentralServer server(testsupport::central::Fixture::Sized(kProduits));
        if (server.Start()) {
            std::abort();
        }
        auto db = store::OpenDB(data);
        if (!db || (*db)->Migrate() || metier::Setup(*db, server.Root())) {
            std::abort();
        }
        // An online login downloads the reference data into the database.
        if (auto err = metier::Authenticate("marie", "soleil")) {
            std::fprintf(stderr, "%s\n", err.message().c_str());
            std::abort();
        }
        // Closed before a till starts, so that the child process finds the database complete and
        // not held open here.
        if (store::CloseDB(**db)) {
            std::abort();
        }
        server.Stop();
        // A port from 20000 to 39999: process 45123 gives 20000 + 5123 = 25123. Processes with
        // neighbouring ids get different ports.
        instancePort = 20000 + static_cast<int>(::getpid() % 20000);
    }

    std::unique_ptr<testsupport::Process> Run(const std::string& script) {
        const auto path = home.path() / "script.txt";
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before the process that reads it starts.
        std::ofstream(path) << script;
        testsupport::Process::Options opts;
        opts.env = {{"XDG_CONFIG_HOME", (home.path() / "conf").string()},
                    {"CAISSE_INSTANCE_PORT", std::to_string(instancePort)},
                    {"QT_QPA_PLATFORM", "offscreen"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"CAISSE_DRIVER", path.string()}};
        return std::make_unique<testsupport::Process>(CAISSE_DRIVEN, std::vector<std::string>{"-server", kDeadServer},
                                                      opts);
    }
};

Shop& TheShop() {
    static Shop* shop = new Shop();
    return *shop;
}

// Reads the driver's lines up to the next "ok"; keeps the last "rss" figure.
bool NextStep(testsupport::Process& p, double* rssMB = nullptr) {
    while (auto line = p.ReadLine(60s)) {
        if (line->starts_with("ok ")) {
            return true;
        }
        if (line->starts_with("failed")) {
            return false;
        }
        // A figure of 204800 is kept as 200. It is read ahead of the "ok" that ends the step, so
        // the caller has it on return.
        if (line->starts_with("rss ") && rssMB != nullptr) {
            *rssMB = std::strtod(line->c_str() + 4, nullptr) / 1024.0;
        }
    }
    return false;
}

// Timed by hand: only the span from starting the process to the first "ok", which answers the
// visible command, is counted. Quitting is left out.
void BM_ColdStartToLoginForm(benchmark::State& state) {
    Shop& shop = TheShop();
    for (auto _ : state) {
        const auto start = Clock::now();
        auto p = shop.Run("visible userCE\nclick quitButton\n");
        if (!NextStep(*p)) {
            state.SkipWithError("the login form did not show");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Takes the answer to the click, then waits for the process to end, so that the next one
        // does not start while it still uses the same port and database.
        NextStep(*p);
        p->Wait(30s);
    }
}
BENCHMARK(BM_ColdStartToLoginForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ResidentSize(benchmark::State& state) {
    Shop& shop = TheShop();
    double login = 0;
    double client = 0;
    for (auto _ : state) {
        // The name and password typed are those Shop logged in with, as the till runs offline on
        // what that login stored.
        auto p = shop.Run(
            "visible userCE\nrss\ntype marie\nkey Return\ntype soleil\nkey Return\nvisible clientCE\n"
            "rss\ntype 1002\nkey Return\nvisible accueilButton\nrss\nkey Escape\nkey O\nvisible clientCE\n"
            "key Escape\nvisible userCE\nclick quitButton\n");
        double basket = 0;
        bool ok = NextStep(*p) && NextStep(*p, &login);
        // The reads follow the script command by command: 1 and 2 above, 3 to 7 here, the rss of
        // command 8, then 9 to 11 and the rss of command 12. A change to the script must be
        // matched in these counts.
        for (int i = 0; ok && i < 5; ++i) {
            ok = NextStep(*p);
        }
        ok = ok && NextStep(*p, &client);
        for (int i = 0; ok && i < 3; ++i) {
            ok = NextStep(*p);
        }
        ok = ok && NextStep(*p, &basket);
        if (!ok) {
            state.SkipWithError("the script did not run to its end");
            return;
        }
        p->Wait(30s);
        state.counters["rss_basket_MB"] = basket;
    }
    state.counters["rss_login_MB"] = login;
    state.counters["rss_client_MB"] = client;
}
BENCHMARK(BM_ResidentSize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
