// Stands in for the till: calls RestartCaisse with the executable named by
// CAISSE_RESTART_EXE and reports a failure on standard output.
#include <fcntl.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "shell/application/restart.h"

int main() {
    const char* exe = std::getenv("CAISSE_RESTART_EXE");
    if (exe == nullptr) {
        std::puts("ERR CAISSE_RESTART_EXE not set");
        return 2;
    }
    // State a restarted program must not inherit: an open descriptor without
    // close-on-exec, a blocked signal and an ignored one.
    if (::open("/dev/null", O_RDONLY) < 0) {
        return 2;
    }
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, nullptr);
    ::signal(SIGINT, SIG_IGN);

    const support::Error err = application::RestartCaisse(exe);
    std::printf("ERR %s\n", err.message().c_str());
    return 3;
}
