#include "desktop.h"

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
}

bool Desktop::StartServer() {
    // The server picks a display number that no other server holds (its lock
    // files are taken atomically, so tests started together never share one)
    // and writes it on its standard output once it accepts clients.
    auto server = std::make_unique<testsupport::Process>(
        kServer, std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                          std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten",
                                          "tcp", "-noreset"});
    const auto number = server->ReadLine(30s);
    if (!number || number->empty() || !server->Running()) {
        error_ = "Xvfb did not give its display";
        return false;
    }
    server_ = std::move(server);
    display_ = ":" + *number;
    return true;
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
    // No session bus: without an address libdbus would start one by forking the
    // multi-threaded program, and the child can hang in the allocator.
    return {{"DISPLAY", display_},         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/caisse-test-bus"},
            {"QT_QPA_PLATFORM", "xcb"},    {"XDG_SESSION_TYPE", "x11"},
            {"CAISSE_DRIVER_STRICT", "1"}, {"CAISSE_DRIVER_REPORT", "1"}};
}

}  // namespace e2e
