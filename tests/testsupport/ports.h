#pragma once

namespace testsupport {

// A loopback port that nothing listens on right now (the kernel's pick of a
// free one, released at once): for a server the test starts, or an address
// that answers nothing. Released, it may be handed to any other socket of the
// machine before its user binds it.
int FreePort();

// A loopback port kept for a program the test starts later (the till's
// single-instance guard): bound with SO_REUSEADDR, never listening, for the
// holder's life. Meanwhile the kernel hands it to no other socket (no bind to
// port 0, no outgoing connection), and a plain bind of it is refused; a socket
// that sets SO_REUSEADDR too can still bind it and listen, as the guard does.
class HeldPort {
public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
