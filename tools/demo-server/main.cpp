// The central-server double as a program of its own, for trying the till by
// hand and for end-to-end runs:
//   demo-server [-port 8377] [-produits 300] [-testport PORT] [-data DIR] [-cups]
// serves the API under http://127.0.0.1:PORT/api from a generated shop and logs
// every request it receives until it is stopped (Ctrl-C or SIGTERM).
//
// -testport serves a second copy of the shop, the till's test server in test
//   mode (-testapi http://127.0.0.1:PORT/api).
// -data keeps the shop in DIR/shop.json (seeded at the first run, read back at
//   the next ones, saved again when the till changes it) and appends every sale
//   received to DIR/ventes-recues.jsonl; DIR/guide.txt lists the codes and
//   clients worth trying.
// -cups (with -data) runs a CUPS server of its own on a loopback port with a
//   raw receipt queue "recu" and a queue "a4"; each job they print is written to
//   DIR/printouts/.
// Once everything serves, DIR/ready tells where: "server ROOT", "testapi BASE"
// and "cups HOST:PORT", one a line.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "shop.h"
#include "support/files.h"
#include "support/log.h"
#include "testsupport/central_server.h"
#include "testsupport/private_cups.h"

namespace {

namespace fs = std::filesystem;
namespace central = testsupport::central;

void Usage() {
    std::fprintf(stderr, "usage: demo-server [-port PORT] [-produits N] [-testport PORT] [-data DIR] [-cups]\n");
    std::exit(2);
}

bool ParseInt(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 10000000) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// The shop of the data folder, or a new one saved there.
central::Fixture LoadShop(const fs::path& data, int produits) {
    const fs::path file = data / "shop.json";
    if (fs::exists(file)) {
        auto text = support::files::ReadFile(file);
        if (!text) {
            support::log::Fatalf("%v", text.error());
        }
        auto shop = central::Fixture::Parse(*text);
        if (!shop) {
            support::log::Fatalf("%s : %v", file.string(), shop.error());
        }
        support::log::Printf("boutique reprise de %s", file.string());
        return std::move(*shop);
    }
    central::Fixture shop = produits <= 300 ? demoshop::Shop() : central::Fixture::Sized(produits);
    if (auto err = support::files::WriteFileAtomic(file, shop.Dump())) {
        support::log::Fatalf("%v", err);
    }
    support::log::Printf("nouvelle boutique enregistrée dans %s", file.string());
    return shop;
}

size_t CountLines(const fs::path& file) {
    std::ifstream in(file);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        n += line.empty() ? 0 : 1;
    }
    return n;
}

// Keeps what the server received across runs: the shop as the till changed it
// (e-mail addresses) and every sale.
class Keeper {
public:
    Keeper(fs::path data, const testsupport::CentralServer& server) : data_(std::move(data)), server_(server) {
        saved_ = server_.Fixture().Dump();
        earlier_ = CountLines(SalesFile());
    }
    fs::path SalesFile() const { return data_ / "ventes-recues.jsonl"; }
    size_t Earlier() const { return earlier_; }

    void Save() {
        const auto sales = server_.Sales();
        if (sales.size() > written_) {
            std::ofstream out(SalesFile(), std::ios::app | std::ios::binary);
            for (size_t i = written_; i < sales.size(); ++i) {
                const nlohmann::ordered_json sale{{"vente", sales[i].vente}, {"ventes_d", sales[i].lignes}};
                out << sale.dump() << "\n";
            }
            written_ = sales.size();
        }
        std::string shop = server_.Fixture().Dump();
        if (shop != saved_) {
            if (auto err = support::files::WriteFileAtomic(data_ / "shop.json", shop)) {
                support::log::Printf("%v", err);
                return;
            }
            saved_ = std::move(shop);
        }
    }

private:
    fs::path data_;
    const testsupport::CentralServer& server_;
    std::string saved_;
    size_t earlier_ = 0;
    size_t written_ = 0;
};

// Writes every job a queue's printer received to a file of its own:
// "<prefix>-0001.<ext>", numbered on from the files already there.
class Printouts {
public:
    Printouts(fs::path folder, std::string prefix, std::string ext)
        : folder_(std::move(folder)), prefix_(std::move(prefix)), ext_(std::move(ext)) {
        fs::create_directories(folder_);
        for (const auto& e : fs::directory_iterator(folder_)) {
            if (e.path().filename().string().starts_with(prefix_ + "-")) {
                ++number_;
            }
        }
    }
    int port() const { return sink_.port(); }

    void Save() {
        const auto jobs = sink_.Received();
        for (size_t i = written_; i < jobs.size(); ++i) {
            const std::string ext = jobs[i].starts_with("%PDF") ? "pdf" : ext_;
            const fs::path file = folder_ / fmt::format("{}-{:04d}.{}", prefix_, ++number_, ext);
            if (auto err = support::files::WriteFileAtomic(file, jobs[i])) {
                support::log::Printf("%v", err);
                continue;
            }
            support::log::Printf("impression reçue : %s (%d octets)", file.string(), static_cast<int>(jobs[i].size()));
        }
        written_ = jobs.size();
    }

private:
    fs::path folder_;
    std::string prefix_;
    std::string ext_;
    testsupport::ByteSink sink_;
    int number_ = 0;
    size_t written_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int port = 8377;
    int produits = 300;
    int testPort = -1;
    fs::path data;
    bool cups = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if ((a == "-port" || a == "--port") && i + 1 < argc) {
            if (!ParseInt(argv[++i], port) || port > 65535) {
                Usage();
            }
        } else if ((a == "-produits" || a == "--produits") && i + 1 < argc) {
            if (!ParseInt(argv[++i], produits) || produits < 1) {
                Usage();
            }
        } else if ((a == "-testport" || a == "--testport") && i + 1 < argc) {
            if (!ParseInt(argv[++i], testPort) || testPort > 65535) {
                Usage();
            }
        } else if ((a == "-data" || a == "--data") && i + 1 < argc) {
            data = fs::absolute(argv[++i]);
        } else if (a == "-cups" || a == "--cups") {
            cups = true;
        } else {
            Usage();
        }
    }
    if (cups && data.empty()) {
        Usage();
    }

    // Wait for the stop signals on this thread; the servers run on their own.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::error_code ec;
    if (!data.empty()) {
        fs::create_directories(data, ec);
        fs::remove(data / "ready", ec);
    }
    central::Fixture shop = data.empty() ? central::Fixture::OfSize(produits) : LoadShop(data, produits);

    testsupport::CentralServer::Options options;
    options.keepAliveSeconds = 5;
    options.log = [](const std::string& line) { support::log::Line(line); };
    std::unique_ptr<testsupport::CentralServer> test;
    if (testPort >= 0) {
        central::Fixture testShop = shop;
        testShop.pdv.Nom += " (test)";
        auto testOptions = options;
        testOptions.log = [](const std::string& line) { support::log::Line("test : " + line); };
        test = std::make_unique<testsupport::CentralServer>(std::move(testShop), testOptions);
    }
    testsupport::CentralServer server(shop, options);
    if (auto err = server.Start(port)) {
        support::log::Printf("%v", err);
        return 1;
    }
    support::log::Printf("serveur de démonstration sur %s (%d produits) ; utilisateurs marie/soleil et paul/lune",
                         server.Root(), static_cast<int>(shop.produits.size()));
    support::log::Printf("caisse : -server %s", server.Root());
    if (test) {
        if (auto err = test->Start(testPort)) {
            support::log::Printf("%v", err);
            return 1;
        }
        support::log::Printf("serveur de test sur %s ; caisse : -testapi %s", test->Root(), test->APIBase());
    }

    std::string ready = "server " + server.Root() + "\n";
    if (test) {
        ready += "testapi " + test->APIBase() + "\n";
    }
    std::optional<Keeper> keeper;
    std::optional<Printouts> receipts;
    std::optional<Printouts> pages;
    std::unique_ptr<testsupport::PrivateCups> printing;
    if (!data.empty()) {
        keeper.emplace(data, server);
        support::log::Printf("%d vente(s) reçue(s) lors des séances précédentes (%s)",
                             static_cast<int>(keeper->Earlier()), keeper->SalesFile().string());
        if (auto err = support::files::WriteFileAtomic(data / "guide.txt", demoshop::Guide(shop))) {
            support::log::Printf("%v", err);
        }
    }
    if (cups) {
        receipts.emplace(data / "printouts", "ticket", "escpos");
        pages.emplace(data / "printouts", "a4", "bin");
        testsupport::PrivateCups::Options po;
        po.folder = data / "cups";
        po.queues = {{"recu", receipts->port(), "Imprimante de tickets de la démonstration", true, {}},
                     {"a4", pages->port(), "Imprimante A4 de la démonstration", true, {}}};
        printing = std::make_unique<testsupport::PrivateCups>(po);
        if (!printing->startError().empty()) {
            support::log::Printf("serveur d'impression : %s", printing->startError());
            return 1;
        }
        support::log::Printf("serveur d'impression sur %s : files \"recu\" et \"a4\", travaux dans %s",
                             printing->server(), (data / "printouts").string());
        ready += "cups " + printing->server() + "\n";
    }
    if (!data.empty()) {
        if (auto err = support::files::WriteFileAtomic(data / "ready", ready)) {
            support::log::Printf("%v", err);
        }
    }
    std::fflush(stderr);

    const timespec tick{0, 250'000'000};
    for (;;) {
        const int sig = sigtimedwait(&stop, nullptr, &tick);
        if (keeper) {
            keeper->Save();
        }
        if (receipts) {
            receipts->Save();
            pages->Save();
        }
        if (sig > 0) {
            break;
        }
    }
    support::log::Line("arrêt du serveur");
    if (!data.empty()) {
        fs::remove(data / "ready", ec);
    }
    printing.reset();
    server.Stop();
    if (test) {
        test->Stop();
    }
    if (keeper) {
        keeper->Save();
    }
    return 0;
}
