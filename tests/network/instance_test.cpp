/*
 * Checks that a loopback port acts as the guard of a single running instance: a newcomer that
 * finds it taken sends "EXIT\n" to the holder, then tries to listen again. Tests that need a real
 * instance run the helper program as a child process and read its "LISTENING" line before going
 * on, which fixes the order in which processes claim the port. Others put a foreign listener or a
 * merely bound socket in the holder's place, or call the guard's functions directly, to check the
 * failures and their texts.
 */
#include "data/network/instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/ports.h"
#include "testsupport/process.h"

namespace network {
namespace {

using namespace std::chrono_literals;

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A loopback port nobody listens on right now (fails the test when there is none).
uint16_t FreePort() {
    return static_cast<uint16_t>(testsupport::FreePort());
}

// A connected socket, or -1.
int Connect(uint16_t port) {
    // Close-on-exec keeps this connection out of the helper processes started later; an inherited
    // copy would hold it open after the test closes its own.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may accept only part of the bytes; an empty payload sends nothing.
// MSG_NOSIGNAL turns a connection closed by the peer into a failed assertion instead of a SIGPIPE
// that ends the whole test program.
void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// True when the other side closed the connection within the time-out.
bool ClosedByPeer(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    char c;
    // poll also wakes for data, so the read decides: a byte received means the connection is still
    // open. An end of stream (0) and a reset (-1) both count as closed.
    return ::recv(fd, &c, 1, 0) <= 0;
}

std::string Listening(uint16_t port) {
    return "LISTENING " + std::to_string(port);
}

// A separate process is needed because the exit signal ends the whole process that receives it,
// with status 0.
testsupport::Process Instance(uint16_t port) {
    return testsupport::Process(INSTANCE_HELPER, {std::to_string(port)});
}

// Another program holding the port: accepts every connection and keeps what it
// receives, but never exits.
class ForeignListener {
public:
    // The outcome of bind and listen is kept in ok_, which a test must check before relying on the
    // port being held.
    explicit ForeignListener(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_in addr = Loopback(port);
        ok_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 8) == 0;
        thread_ = std::thread([this] { Serve(); });
    }
    // Serve looks at stop_ at least every 50 ms while no connection is open. The join comes before
    // the close so that the thread does not poll a closed descriptor.
    ~ForeignListener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    bool ok() const { return ok_; }
    std::vector<std::string> Received() {
        std::lock_guard lk(mu_);
        return received_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            std::string got;
            char buf[64];
            ssize_t n = 0;
            // Reads until the sender closes, so each connection yields one entry however its bytes
            // were split. The lock is taken only afterwards, so Received() does not wait on a slow
            // sender.
            while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) {
                got.append(buf, static_cast<size_t>(n));
            }
            ::close(c);
            std::lock_guard lk(mu_);
            received_.push_back(got);
        }
    }

    int fd_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<std::string> received_;
    std::thread thread_;
};

TEST(InstanceGuard, ASecondInstanceReplacesTheFirst) {
    const uint16_t port = FreePort();
    testsupport::Process first = Instance(port);
    // The second instance must not start before this line is read, or it could take the port
    // first.
    ASSERT_EQ(first.ReadLine(10s), Listening(port));
    // A silent connection held open must not hold up the signal.
    const int silent = Connect(port);
    ASSERT_GE(silent, 0);

    testsupport::Process second = Instance(port);
    EXPECT_EQ(first.Wait(10s), 0);
    EXPECT_EQ(second.ReadLine(10s), Listening(port));
    EXPECT_TRUE(second.Running());
    ::close(silent);

    // The new holder is the guard in turn.
    testsupport::Process third = Instance(port);
    EXPECT_EQ(second.Wait(10s), 0);
    EXPECT_EQ(third.ReadLine(10s), Listening(port));
}

TEST(InstanceGuard, OnlyTheExactSignalEndsTheRunningInstance) {
    const uint16_t port = FreePort();
    testsupport::Process running = Instance(port);
    ASSERT_EQ(running.ReadLine(10s), Listening(port));

    // Near misses of "EXIT\n": no newline, lower case, a carriage return, one wrong letter, a
    // leading space; also nothing at all and an HTTP request.
    const char* const others[] = {"",         "HELLO\n", "EXIT",    "exit\n",
                                  "EXIT\r\n", "EXIX\n",  " EXIT\n", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
    for (std::string_view payload : others) {
        SCOPED_TRACE(::testing::PrintToString(std::string(payload)));
        const int fd = Connect(port);
        // Connecting also proves that the previous payload did not end the instance.
        ASSERT_GE(fd, 0) << "the running instance has gone";
        SendAll(fd, payload);
        ::shutdown(fd, SHUT_WR);
        // The writing side is already shut down, so the instance sees the end of the input and can
        // reject "EXIT" without its newline.
        EXPECT_TRUE(ClosedByPeer(fd, 5s));
        ::close(fd);
    }

    // A connection that stays silent is dropped after the deadline.
    const int silent = Connect(port);
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(ClosedByPeer(silent, 5s));
    ::close(silent);
    EXPECT_TRUE(running.Running());

    // The signal in two pieces still counts.
    const int fd = Connect(port);
    ASSERT_GE(fd, 0) << "the running instance has gone";
    SendAll(fd, "EX");
    // The pause makes it likely that "EX" is read alone. It must stay shorter than the deadline
    // after which an unfinished connection is dropped.
    std::this_thread::sleep_for(100ms);
    SendAll(fd, "IT\n");
    EXPECT_EQ(running.Wait(10s), 0);
    ::close(fd);
    // The helper prints a "WAIT" line whenever a wait returns, so no further output means that the
    // rejected connections were handled inside one wait.
    EXPECT_EQ(running.ReadLine(1s), std::nullopt) << "no failed wait was reported";
}

TEST(InstanceGuard, AHolderThatIgnoresTheSignalMakesTheSecondListenFail) {
    const uint16_t port = FreePort();
    ForeignListener foreign(port);
    ASSERT_TRUE(foreign.ok());

    testsupport::Process second = Instance(port);
    auto line = second.ReadLine(10s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "ERR erreur lors de la réécoute: listen tcp 127.0.0.1:" + std::to_string(port) +
                         ": bind: Address already in use");
    // Status 3 is the helper's exit after printing the error, which shows that the newcomer gives
    // up instead of trying again forever.
    EXPECT_EQ(second.Wait(10s), 3);
    // The signal was sent once, on a single connection.
    EXPECT_EQ(foreign.Received(), std::vector<std::string>{"EXIT\n"});
}

TEST(InstanceGuard, AHolderThatDoesNotListenCannotBeContacted) {
    const uint16_t port = FreePort();
    // Bound without listening and without address reuse: the port is held, but
    // a connection is refused.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(port);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    // Can be called in the test's own process: no exit signal is delivered, since the connection
    // is refused first.
    auto ln = OpenOrReplaceInstance(port);
    ::close(holder);
    ASSERT_FALSE(ln);
    EXPECT_EQ(ln.error().message(), "impossible de contacter l'autre instance: dial tcp 127.0.0.1:" +
                                        std::to_string(port) + ": connect: Connection refused");
}

TEST(InstanceGuard, TheListenerHoldsThePortAndIsNotInherited) {
    const uint16_t port = FreePort();
    auto ln = OpenOrReplaceInstance(port);
    ASSERT_TRUE(ln) << ln.error().message();
    EXPECT_EQ(ln->port(), port);
    // Without this flag, a program started by the till would inherit the socket and could keep the
    // port held after the till has gone.
    EXPECT_NE(::fcntl(ln->fd(), F_GETFD) & FD_CLOEXEC, 0);
    // A second listener on the port is refused even with address reuse.
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in addr = Loopback(port);
    EXPECT_NE(::bind(other, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(other);
}

TEST(InstanceGuard, AFailedWaitIsReported) {
    // A socket that does not listen cannot accept.
    Listener notListening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Returning at all is part of the check: a received signal would end the test program, whereas
    // a failed accept comes back as an error.
    const support::Error err = WaitForExitSignal(notListening);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.message().starts_with("erreur lors de la réception du signal: accept tcp 127.0.0.1:"))
        << err.message();
}

}  // namespace
}  // namespace network
