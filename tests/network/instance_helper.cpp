// Stands in for the till's start-up: claims the guard on the port given as the
// first argument, prints "LISTENING" (or "ERR " and the error) and waits for the
// exit signal, printing "WAIT " and each failed wait.
#include <cstdio>
#include <cstdlib>

#include "data/network/instance.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    auto ln = network::OpenOrReplaceInstance(static_cast<uint16_t>(std::atoi(argv[1])));
    if (!ln) {
        std::printf("ERR %s\n", ln.error().message().c_str());
        std::fflush(stdout);
        return 3;
    }
    std::printf("LISTENING %d\n", ln->port());
    std::fflush(stdout);
    for (;;) {
        const support::Error err = network::WaitForExitSignal(*ln);
        std::printf("WAIT %s\n", err.message().c_str());
        std::fflush(stdout);
    }
}
