#include "desktop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";
constexpr const char* kWindowManager = "/usr/bin/openbox";

// Checks the condition every few milliseconds until it holds or the deadline passes.
bool Until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

bool Desktop::Available() {
    return ::access(kServer, X_OK) == 0 && ::access(kWindowManager, X_OK) == 0;
}

Desktop::Desktop() {
    if (!Available()) {
        error_ = std::string(kServer) + " or " + kWindowManager + " is not installed";
        return;
    }
    if (StartServer()) {
        StartWindowManager();
    }
}

Desktop::~Desktop() {
    // The window manager first, then the server it draws on.
    wm_.reset();
    server_.reset();
    if (claim_ >= 0) {
        ::close(claim_);
    }
}

bool Desktop::StartServer() {
    // A display number that no other server holds: one whose lock file is absent.
    // Tests running together first claim the number with a file lock (freed
    // with the process however it ends): without it, a test could see the
    // socket of another's server and take that display for its own.
    const int first = 200 + static_cast<int>(::getpid() % 500);
    for (int n = first; n < first + 60; ++n) {
        const fs::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (Exists(lock) || Exists(socket)) {
            continue;
        }
        const std::string claimPath = "/tmp/caisse-e2e-display-" + std::to_string(n);
        const int claim = ::open(claimPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (claim < 0) {
            continue;
        }
        if (::flock(claim, LOCK_EX | LOCK_NB) != 0 || Exists(lock) || Exists(socket)) {
            ::close(claim);
            continue;
        }
        const std::string display = ":" + std::to_string(n);
        auto server = std::make_unique<testsupport::Process>(
            kServer, std::vector<std::string>{display, "-screen", "0",
                                              std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24",
                                              "-nolisten", "tcp", "-noreset"});
        if (Until([&] { return Exists(socket) || !server->Running(); }, 10s) && server->Running()) {
            server_ = std::move(server);
            display_ = display;
            claim_ = claim;
            return true;
        }
        server.reset();
        ::close(claim);
    }
    error_ = "no free display for Xvfb";
    return false;
}

bool Desktop::StartWindowManager() {
    // Openbox runs its start-up command once it manages the screen.
    const fs::path ready = tmp_ / "wm-ready";
    testsupport::Process::Options opts;
    opts.env = {{"DISPLAY", display_},
                {"XDG_CONFIG_HOME", (tmp_ / "config").string()},
                {"XDG_CACHE_HOME", (tmp_ / "cache").string()}};
    wm_ = std::make_unique<testsupport::Process>(
        kWindowManager, std::vector<std::string>{"--sm-disable", "--startup", "touch " + ready.string()}, opts);
    if (!Until([&] { return Exists(ready) || !wm_->Running(); }, 20s) || !Exists(ready)) {
        error_ = "openbox did not start on " + display_;
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> Desktop::Env() const {
    return {{"DISPLAY", display_},
            {"QT_QPA_PLATFORM", "xcb"},
            {"XDG_SESSION_TYPE", "x11"},
            {"CAISSE_DRIVER_STRICT", "1"},
            {"CAISSE_DRIVER_REPORT", "1"}};
}

}  // namespace e2e
