/*
 * Keeps a single process on a loopback port by letting a newcomer ask the current holder to exit.
 * OpenOrReplaceInstance tries to listen, and on failure connects to the port, sends the signal,
 * pauses and tries once more. The listener it gives is meant for WaitForExitSignal, a one-thread
 * poll loop that gathers the signal from several connections at once. That loop ends the whole
 * process from inside ReadSignal, so a received signal never comes back to the caller as a return
 * value.
 */
#include "data/network/instance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/fd.h"
#include "support/gofmt.h"

namespace network {

namespace {

using Clock = std::chrono::steady_clock;

// How many connections may wait at once for their signal; the oldest goes first.
constexpr size_t kMaxPending = 16;

std::string Address(uint16_t port) {
    return support::Sprintf("%s:%d", InstanceHost, port);
}

// A system call's failure in the form "listen tcp 127.0.0.1:26262: bind: Address already in use".
support::Error NetError(std::string_view op, uint16_t port, std::string_view call, int err) {
    // The caller passes errno by value, so the formatting here cannot change the code being
    // reported.
    return support::Error::Wrap(support::Sprintf("%s tcp %s: %s: %s", op, Address(port), call, std::strerror(err)), {});
}

sockaddr_in LoopbackAddr(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, std::string(InstanceHost).c_str(), &addr.sin_addr);
    return addr;
}

support::Result<Listener> Listen(uint16_t port) {
    // Not inherited by child processes: a restarted till must find the port free.
    support::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        return support::Fail(NetError("listen", port, "socket", errno));
    }
    // Lets a new instance bind while connections of the old one linger; a second
    // listener on the port is still refused.
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in addr = LoopbackAddr(port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return support::Fail(NetError("listen", port, "bind", errno));
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        return support::Fail(NetError("listen", port, "listen", errno));
    }
    // Ownership moves to the Listener; without release the local Fd would also close the
    // descriptor on return.
    return Listener(fd.release());
}

// Success means only that the kernel took the bytes, not that the other process has read them or
// exited.
support::Error SendExitSignal(uint16_t port) {
    support::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        return support::Errorf("impossible de contacter l'autre instance: %w", NetError("dial", port, "socket", errno));
    }
    const sockaddr_in addr = LoopbackAddr(port);
    int rc = 0;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        return support::Errorf("impossible de contacter l'autre instance: %w",
                               NetError("dial", port, "connect", errno));
    }
    std::string_view rest = ExitSignal;
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error; otherwise
        // SIGPIPE could end this process. A send may also be partial: after 2 of the 5 bytes,
        // "IT\n" is left for the next turn.
        const ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return support::Errorf("erreur lors de l'écriture du signal: %w", NetError("write", port, "send", errno));
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// One accepted connection waiting for its signal.
struct Pending {
    // A plain descriptor that nothing closes by itself: whoever drops an entry from the list must
    // close it first.
    int fd;
    // Set once on accept and not extended by partial data, so a slow sender cannot hold its place.
    Clock::time_point deadline;
    // While the entry is kept, this is a proper prefix of ExitSignal, possibly empty.
    std::string got;
};

// _exit runs no destructors or atexit handlers, hence the explicit flush of the C streams. The
// kernel then closes the listening socket, which frees the port.
[[noreturn]] void ExitNow() {
    std::fflush(nullptr);
    ::_exit(0);
}

// Reads what the connection has; gives true when it is done with (closed).
bool ReadSignal(Pending& p) {
    char buf[16];
    // At least 1, because a complete signal ends the process; a recv result of 0 therefore means
    // the peer closed. With "EX" already received, want is 3.
    const size_t want = ExitSignal.size() - p.got.size();
    const ssize_t n = ::recv(p.fd, buf, std::min(want, sizeof buf), 0);
    if (n < 0) {
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
    if (n == 0) {
        return true;  // closed before the whole signal
    }
    p.got.append(buf, static_cast<size_t>(n));
    // Checked after each fragment: "EX" then "IT\n" passes, while "EXA" is dropped at once without
    // waiting for the deadline.
    if (!ExitSignal.starts_with(p.got)) {
        return true;
    }
    if (p.got.size() == ExitSignal.size()) {
        ::close(p.fd);
        ExitNow();
    }
    return false;
}

}  // namespace

uint16_t Listener::port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (!fd_.valid() || ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 0;
    }
    return ntohs(addr.sin_port);
}

support::Result<Listener> OpenOrReplaceInstance(uint16_t port) {
    if (auto ln = Listen(port)) {
        return ln;
    }
    if (auto err = SendExitSignal(port)) {
        return support::Fail(err);
    }
    // The holder needs time to read the signal and exit, since the send does not wait for either.
    std::this_thread::sleep_for(ReplacePause);
    auto ln = Listen(port);
    if (!ln) {
        return support::Fail(support::Errorf("erreur lors de la réécoute: %w", ln.error()));
    }
    return ln;
}

support::Error WaitForExitSignal(Listener& ln) {
    std::vector<Pending> pending;
    // Covers the error returns. Declared after pending, so it is destroyed first and still finds
    // the list intact.
    struct CloseAll {
        std::vector<Pending>& list;
        ~CloseAll() {
            for (const auto& p : list) {
                ::close(p.fd);
            }
        }
    } closeAll{pending};
    const uint16_t port = ln.port();

    for (;;) {
        // The same instant serves the expiry test and the timeout, so every entry that survives
        // has a positive time left.
        const auto now = Clock::now();
        std::erase_if(pending, [&](const Pending& p) {
            if (p.deadline > now) {
                return false;
            }
            ::close(p.fd);
            return true;
        });
        int timeout = -1;
        for (const auto& p : pending) {
            // Rounded up: 0.4 ms left gives 1, where 0 would make poll return at once and spin
            // until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(p.deadline - now).count();
            timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
        }

        // Rebuilt each round: slot 0 is the listener and slot i belongs to pending[i - 1].
        std::vector<pollfd> fds;
        fds.push_back(pollfd{ln.fd(), POLLIN, 0});
        for (const auto& p : pending) {
            fds.push_back(pollfd{p.fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return support::Errorf("erreur lors de la réception du signal: %w",
                                   NetError("accept", port, "poll", errno));
        }

        // Connections first: the listener's news may push the oldest out.
        std::vector<int> done;
        // Finished entries are only noted here, because erasing inside the loop would shift the
        // indexes shared with fds. Hang-ups and errors also set revents, and recv then tells which
        // it was.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents != 0 && ReadSignal(pending[i - 1])) {
                done.push_back(pending[i - 1].fd);
            }
        }
        std::erase_if(pending, [&](const Pending& p) {
            if (std::find(done.begin(), done.end(), p.fd) == done.end()) {
                return false;
            }
            ::close(p.fd);
            return true;
        });

        if (fds[0].revents != 0) {
            const int c = ::accept4(ln.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0) {
                // The client may have gone between poll and accept4; the non-blocking listener
                // then gives an error instead of hanging the loop.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return support::Errorf("erreur lors de la réception du signal: %w",
                                       NetError("accept", port, "accept4", errno));
            }
            if (pending.size() >= kMaxPending) {
                ::close(pending.front().fd);
                pending.erase(pending.begin());
            }
            // Reads the clock again because poll may have slept for long: after 5 s asleep, a
            // deadline counted from now would already have passed.
            pending.push_back(Pending{c, Clock::now() + SignalDeadline, {}});
        }
    }
}

}  // namespace network
