#include "screens/natif/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "support/log.h"

namespace natif {

namespace {

// The pipe's writing end, the only thing the handler touches.
volatile sig_atomic_t signalPipe = -1;

void OnSignal(int sig) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(sig);
    // Non-blocking: a full pipe already holds a pending quit.
    (void)!::write(signalPipe, &byte, 1);
    errno = saved;
}

}  // namespace

void QuitOnSignals(std::shared_ptr<application::EventChan> ec) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        support::log::Printf("signaux d'arrêt non suivis : %s", std::strerror(errno));
        return;
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    signalPipe = fds[1];

    std::thread([ec = std::move(ec), in = fds[0]] {
        unsigned char sig = 0;
        for (;;) {
            const ssize_t n = ::read(in, &sig, 1);
            if (n == 1) {
                support::log::Printf("signal %d reçu : fermeture de la caisse", static_cast<int>(sig));
                // A closed channel (the till already quitting) refuses at once.
                ec->Send(application::Event{std::string(application::KindQuit), {}});
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
    }).detach();

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace natif
