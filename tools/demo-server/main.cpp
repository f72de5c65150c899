// The central-server double as a program of its own, for trying the till by
// hand and for end-to-end runs:
//   demo-server [-port 8377] [-produits 300]
// serves the API under http://127.0.0.1:PORT/api from a generated shop and logs
// every request it receives until it is stopped (Ctrl-C or SIGTERM).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "support/log.h"
#include "testsupport/central_server.h"

namespace {

void Usage() {
    std::fprintf(stderr, "usage: demo-server [-port PORT] [-produits N]\n");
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

}  // namespace

int main(int argc, char** argv) {
    int port = 8377;
    int produits = 300;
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
        } else {
            Usage();
        }
    }

    // Wait for the stop signals on this thread; the server runs on its own.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    testsupport::CentralServer::Options options;
    options.keepAliveSeconds = 5;
    options.log = [](const std::string& line) { support::log::Line(line); };
    testsupport::CentralServer server(testsupport::central::Fixture::OfSize(produits), options);
    if (auto err = server.Start(port)) {
        support::log::Printf("%v", err);
        return 1;
    }
    support::log::Printf("serveur de démonstration sur %s (%d produits) ; utilisateurs marie/soleil et paul/lune",
                         server.Root(), produits);
    support::log::Printf("caisse : -server %s", server.Root());
    std::fflush(stderr);
    int sig = 0;
    sigwait(&stop, &sig);
    support::log::Line("arrêt du serveur");
    server.Stop();
    return 0;
}
