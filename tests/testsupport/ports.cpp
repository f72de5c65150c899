/*
 * Both ways of getting a port bind a socket to port 0 on loopback and read back the number the
 * kernel chose. They differ in how long that socket lives: FreePort closes it before returning,
 * while HeldPort keeps it open until its destructor.
 */
#include "testsupport/ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// A loopback socket bound to a port of the kernel's choice; gives the port.
int BindAnyPort(int fd) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // getsockname replaces the requested 0 with the assigned port, so 0 is left to mean failure.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    return bound ? ntohs(addr.sin_port) : 0;
}

}  // namespace

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("no socket for a free port");
    }
    const int port = BindAnyPort(fd);
    ::close(fd);
    if (port == 0) {
        throw std::runtime_error("no free loopback port");
    }
    return port;
}

HeldPort::HeldPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) {
        throw std::runtime_error("no socket for a held port");
    }
    const int one = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0) {
        port_ = BindAnyPort(fd_);
    }
    // A constructor that throws gets no destructor call, so the descriptor has to be closed here.
    if (port_ == 0) {
        ::close(fd_);
        throw std::runtime_error("no loopback port to hold");
    }
}

HeldPort::~HeldPort() {
    ::close(fd_);
}

}  // namespace testsupport
