/*
 * Starts a tinyproxy on a free loopback port with basic authentication and returns once it accepts
 * connections. Failures to launch or to answer in time come back as an error value, not as an
 * exception.
 */
#include "testsupport/tinyproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <thread>

#include "testsupport/ports.h"

namespace testsupport {

namespace {

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

support::Error Tinyproxy::Start() {
    port_ = FreePort();
    const auto conf = dir_ / "tinyproxy.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // proxy reads it.
    std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                        << "Allow 127.0.0.1\nLogLevel Critical\nBasicAuth " << kUser << " " << kPass << "\n";
    try {
        // The -d option keeps the proxy in the foreground, as the child that proc_ holds.
        proc_.emplace("/usr/bin/tinyproxy", std::vector<std::string>{"-d", "-c", conf.string()});
    } catch (const std::exception& e) {
        return support::Error::New(std::string("tinyproxy: ") + e.what());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The process exists before its port is open, so connecting is tried every 10 ms, for about 10
    // seconds at most.
    while (!Accepts(port_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return support::Error::New("tinyproxy did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

}  // namespace testsupport
