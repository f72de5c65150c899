#pragma once

#include <optional>
#include <string>

#include "support/error.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

// tinyproxy on a free loopback port, asking for basic credentials, stopped by its
// process id when the object goes. It tunnels (CONNECT) to any port.
class Tinyproxy {
public:
    // tinyproxy's configuration takes only [-a-z0-9._] in credentials.
    static constexpr const char* kUser = "caisse";
    static constexpr const char* kPass = "mot.de-passe_1";

    // Starts it and returns once it accepts connections.
    support::Error Start();
    int port() const { return port_; }

private:
    TempDir dir_;
    int port_ = 0;
    std::optional<Process> proc_;
};

}  // namespace testsupport
