// The till program itself, run as a process under the offscreen platform and
// driven by its test script driver, with a shop of 100 000 products:
//  - process start to the login form, with the catalogue in the local database;
//  - an online login against the central-server double, with the download of
//    the whole catalogue into the database, up to the client screen;
//  - resident size at the login, client and basket screens, and at the basket
//    screen again after a run of sales (CAISSE_BENCH_SALES, 100 by default)
//    paid and stored with the upload task sending them to the double.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/metier/login.h"
#include "core/metier/state.h"
#include "data/store/sqlco.h"
#include "testsupport/central_server.h"
#include "testsupport/process.h"
#include "testsupport/program.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kProduits = 100000;
// Nothing answers there: the till starts offline, as it would without network.
constexpr const char* kDeadServer = "http://127.0.0.1:9";

// The central-server double with the large shop, started once.
testsupport::CentralServer& Server() {
    static auto* server = [] {
        auto* s = new testsupport::CentralServer(testsupport::central::Fixture::Sized(kProduits));
        if (s->Start()) {
            std::abort();
        }
        return s;
    }();
    return *server;
}

// A configuration folder whose database holds the catalogue.
struct Shop {
    testsupport::TempDir home;
    int instancePort = 20000 + static_cast<int>(::getpid() % 20000);

    Shop() {
        ::setenv("XDG_CONFIG_HOME", (home.path() / "conf").c_str(), 1);
        const std::string data = (home.path() / "conf" / "Tolvinar" / "Data").string();
        std::filesystem::create_directories(data);
        auto db = store::OpenDB(data);
        if (!db || (*db)->Migrate() || metier::Setup(*db, Server().Root())) {
            std::abort();
        }
        // An online login downloads the reference data into the database.
        if (auto err = metier::Authenticate("marie", "soleil")) {
            std::fprintf(stderr, "%s\n", err.message().c_str());
            std::abort();
        }
        if (store::CloseDB(**db)) {
            std::abort();
        }
    }

    std::unique_ptr<testsupport::Process> Run(const std::vector<std::string>& steps,
                                              const std::string& server = kDeadServer) {
        const auto path = home.path() / "script.txt";
        testsupport::WriteScript(path, steps);
        return testsupport::StartProgram(CAISSE_DRIVEN, {.conf = home.path() / "conf",
                                                         .instancePort = instancePort,
                                                         .driver = path,
                                                         .server = server,
                                                         .env = {{"CAISSE_DRIVER_TIMEOUT", "120"}}});
    }
};

Shop& TheShop() {
    static Shop* shop = [] {
        auto* s = new Shop();
        // The program's first start writes its preferences and settles its
        // folders; the measures below are of the starts after it.
        auto p = s->Run({"visible userCE", "click quitButton"});
        p->Wait(std::chrono::seconds(120));
        return s;
    }();
    return *shop;
}

// CPU seconds (user + system) a process has used so far.
double ProgramCPU(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold spaces) start after ')'.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::strtod(field.c_str(), nullptr);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds this process (the central-server double's threads included) has used so far.
double OwnCPU() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads the driver's lines up to the next "ok"; keeps the last "rss" figure.
bool NextStep(testsupport::Process& p, double* rssMB = nullptr) {
    while (auto line = p.ReadLine(120s)) {
        if (line->starts_with("ok ")) {
            return true;
        }
        if (line->starts_with("failed")) {
            std::fprintf(stderr, "%s\n", line->c_str());
            return false;
        }
        if (line->starts_with("rss ") && rssMB != nullptr) {
            *rssMB = std::strtod(line->c_str() + 4, nullptr) / 1024.0;
        }
    }
    return false;
}

// Reads the steps up to and including the one of that index (counted from 0),
// given that `done` steps were read already.
bool StepsUpTo(testsupport::Process& p, size_t& done, size_t index, double* rssMB = nullptr) {
    while (done <= index) {
        if (!NextStep(p, done == index ? rssMB : nullptr)) {
            return false;
        }
        ++done;
    }
    return true;
}

const std::vector<std::string> kLogin = {"visible userCE", "type marie",       "key Return",    "type soleil",
                                         "key Return",     "visible clientCE", "focus clientCE"};

void Append(std::vector<std::string>& to, const std::vector<std::string>& steps) {
    to.insert(to.end(), steps.begin(), steps.end());
}

// One sale for client 1002: two products by code, paid in cash with change.
void AppendSale(std::vector<std::string>& to, int n) {
    Append(to, {"type 1002", "key Return", "wait codeCE", "type p" + std::to_string(1 + (n * 37) % kProduits),
                "key Return", "type p" + std::to_string(1 + (n * 91) % kProduits), "key Return", "key F5",
                "wait paieCE", "type 1000", "key Return", "visible terminerButton", "click terminerButton",
                "dialog Voulez-vous terminer la vente ?", "key O", "visible clientCE", "focus clientCE"});
}

void BM_ColdStartToLoginForm(benchmark::State& state) {
    Shop& shop = TheShop();
    for (auto _ : state) {
        const auto start = Clock::now();
        auto p = shop.Run({"visible userCE", "click quitButton"});
        if (!NextStep(*p)) {
            state.SkipWithError("the login form did not show");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        NextStep(*p);
        p->Wait(30s);
    }
}
BENCHMARK(BM_ColdStartToLoginForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// From the password's Return to the client screen: the online login with the
// download of the whole catalogue into the local database.
void BM_LoginWithRefresh(benchmark::State& state) {
    Shop& shop = TheShop();
    double programCPU = 0;
    double serverCPU = 0;
    for (auto _ : state) {
        std::vector<std::string> steps = kLogin;
        Append(steps, {"key Escape", "visible userCE", "click quitButton"});
        auto p = shop.Run(steps, Server().Root());
        size_t done = 0;
        if (!StepsUpTo(*p, done, 4)) {
            state.SkipWithError("the login form did not take the password");
            return;
        }
        const auto start = Clock::now();
        const double program0 = ProgramCPU(p->pid());
        const double server0 = OwnCPU();
        if (!StepsUpTo(*p, done, 5)) {
            state.SkipWithError("the client screen did not show");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        programCPU += ProgramCPU(p->pid()) - program0;
        serverCPU += OwnCPU() - server0;
        StepsUpTo(*p, done, steps.size() - 1);
        p->Wait(30s);
    }
    // CPU time holds better than the wall time on a loaded machine.
    state.counters["program_cpu_s"] = benchmark::Counter(programCPU, benchmark::Counter::kAvgIterations);
    state.counters["server_cpu_s"] = benchmark::Counter(serverCPU, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoginWithRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ResidentSize(benchmark::State& state) {
    Shop& shop = TheShop();
    const char* env = std::getenv("CAISSE_BENCH_SALES");
    const int sales = env != nullptr ? std::atoi(env) : 100;
    for (auto _ : state) {
        // An online login, then the sales with the upload task sending them
        // to the double.
        std::vector<std::string> steps = {"visible userCE", "rss"};
        const size_t atLogin = 1;
        Append(steps,
               {"type marie", "key Return", "type soleil", "key Return", "visible clientCE", "focus clientCE", "rss"});
        const size_t atClient = steps.size() - 1;
        Append(steps, {"type 1002", "key Return", "wait codeCE", "rss"});
        const size_t atBasket = steps.size() - 1;
        Append(steps, {"key Escape", "key O", "visible clientCE", "focus clientCE"});
        for (int i = 0; i < sales; ++i) {
            AppendSale(steps, i);
        }
        Append(steps, {"type 1002", "key Return", "wait codeCE", "rss"});
        const size_t afterSales = steps.size() - 1;
        Append(steps, {"key Escape", "key O", "visible clientCE", "focus clientCE", "key Escape", "visible userCE",
                       "click quitButton"});

        auto p = shop.Run(steps, Server().Root());
        double login = 0;
        double client = 0;
        double basket = 0;
        double after = 0;
        size_t done = 0;
        const bool ok = StepsUpTo(*p, done, atLogin, &login) && StepsUpTo(*p, done, atClient, &client) &&
                        StepsUpTo(*p, done, atBasket, &basket);
        const auto salesStart = Clock::now();
        if (!ok || !StepsUpTo(*p, done, afterSales, &after)) {
            state.SkipWithError("the script did not run to its end");
            return;
        }
        const double salesSeconds = std::chrono::duration<double>(Clock::now() - salesStart).count();
        StepsUpTo(*p, done, steps.size() - 1);
        p->Wait(30s);
        state.counters["rss_login_MB"] = login;
        state.counters["rss_client_MB"] = client;
        state.counters["rss_basket_MB"] = basket;
        state.counters["rss_basket_after_sales_MB"] = after;
        state.counters["sales"] = sales;
        state.counters["ms_per_sale"] = sales > 0 ? salesSeconds * 1000 / sales : 0;
    }
}
BENCHMARK(BM_ResidentSize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
