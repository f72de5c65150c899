// The shop fixture itself: what it keeps for the till between its making and
// the till's start.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "data/network/instance.h"
#include "shop.h"
#include "support/fd.h"

namespace e2e {
namespace {

// The till's single-instance guard port stays the till's from the shop's making
// until the till takes it: any other socket that asks for it meanwhile (the
// servers and connections of the other tests of the machine, whose ports the
// kernel picks) is refused, and the guard, started afterwards, listens there at
// once. A port taken meanwhile would start the till with the guard's failure in
// an error dialog over the login form, which then takes the keys typed for the
// login.
TEST(ShopTest, TheTillsGuardPortIsKeptForTheTill) {
    Shop shop;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(shop.instancePort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    support::Fd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(other.valid());
    const int bound = ::bind(other.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    EXPECT_NE(bound, 0) << "another socket took the guard port " << shop.instancePort;
    if (bound != 0) {
        EXPECT_EQ(err, EADDRINUSE) << std::strerror(err);
    }

    auto guard = network::OpenOrReplaceInstance(static_cast<uint16_t>(shop.instancePort));
    ASSERT_TRUE(guard) << guard.error().message();
    EXPECT_EQ(guard->port(), shop.instancePort);
}

}  // namespace
}  // namespace e2e
