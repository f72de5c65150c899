#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "support/error.h"
#include "support/fd.h"

// The single-instance guard: one till runs per computer. A new instance asks the
// running one to exit over a loopback TCP socket and takes its place.
namespace network {

inline constexpr std::string_view InstanceHost = "127.0.0.1";
inline constexpr uint16_t InstancePort = 26262;
// What a new instance sends to the running one.
inline constexpr std::string_view ExitSignal = "EXIT\n";
// How long a new instance leaves the running one to free the port.
inline constexpr std::chrono::milliseconds ReplacePause{1000};
// How long the running instance waits for the signal on one connection.
inline constexpr std::chrono::milliseconds SignalDeadline{1000};

// A listening TCP socket, closed when the object goes.
class Listener {
public:
    Listener() = default;
    // Takes ownership of a socket descriptor.
    explicit Listener(int fd) : fd_(fd) {}

    int fd() const { return fd_.get(); }
    // The local port, or 0 when it cannot be read.
    uint16_t port() const;

private:
    support::Fd fd_;
};

// Listens on 127.0.0.1:port. When the port is held, sends the exit signal to its
// holder, waits ReplacePause and listens again. Errors:
// "impossible de contacter l'autre instance: %w", "erreur lors de l'écriture du
// signal: %w", "erreur lors de la réécoute: %w".
support::Result<Listener> OpenOrReplaceInstance(uint16_t port = InstancePort);

// Waits for the exit signal on the listener and ends the process with exit code 0
// as soon as a connection delivers exactly ExitSignal. A connection that sends
// anything else, closes early or stays silent for SignalDeadline is closed and the
// wait goes on. Returns only when accepting fails:
// "erreur lors de la réception du signal: %w".
support::Error WaitForExitSignal(Listener& ln);

}  // namespace network
