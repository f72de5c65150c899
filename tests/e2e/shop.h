#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "testsupport/central_server.h"
#include "testsupport/ports.h"
#include "testsupport/private_cups.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

// The whole till as a shop meets it: the real program, started as a process
// with the script driver linked in, against the central-server double and a
// CUPS server of the test's own with a raw receipt queue.
namespace e2e {

// What a shop holds for one test: the server double, the print system, the
// till's configuration folder (its data folder inside) and the till's guard port,
// held from the shop's making so that no other socket of the machine takes it
// before the till starts (the guard's failure would open a dialog at login).
class Shop {
public:
    explicit Shop(testsupport::central::Fixture fixture = testsupport::central::Fixture::Demo(),
                  testsupport::CentralServer::Options serverOptions = {});
    ~Shop();
    Shop(const Shop&) = delete;
    Shop& operator=(const Shop&) = delete;

    std::filesystem::path Conf() const { return tmp_.path() / "conf"; }
    std::filesystem::path App() const { return Conf() / "Tolvinar"; }
    std::filesystem::path Data() const { return App() / "Data"; }
    std::filesystem::path Database() const { return Data() / "caisse.db"; }
    std::filesystem::path Folder() const { return tmp_.path(); }

    // Writes the configuration and the preferences the tests start from (the
    // receipt queue chosen, e-mail on, no question before printing, a request
    // time-out of 1 second), with the given keys changed.
    void Preferences(const nlohmann::json& changes = nlohmann::json::object());

    testsupport::CentralServer server;
    testsupport::ByteSink sink;  // the receipt queue's printer
    std::unique_ptr<testsupport::PrivateCups> cups;
    int instancePort = 0;  // the till's guard port, kept for it (guardPort_)

private:
    testsupport::HeldPort guardPort_;
    testsupport::TempDir tmp_;
};

// One run of the till on a script of driver steps. A step "gate NAME" stops the
// script until the test calls Open(NAME).
class Till {
public:
    struct Options {
        std::string server;                                    // the -server root; empty: the shop's server
        std::vector<std::string> args;                         // more options
        int stepSeconds = 20;                                  // how long one step may take
        int uploadPeriodMs = 300;                              // the upload task's period
        std::vector<std::pair<std::string, std::string>> env;  // more environment
    };

    Till(Shop& shop, std::vector<std::string> steps, Options options);
    Till(Shop& shop, std::vector<std::string> steps) : Till(shop, std::move(steps), Options{}) {}

    // Reads the driver's lines until every step is done; false (with Failure())
    // when a step failed or the program went quiet.
    bool Finish(std::chrono::milliseconds timeout = std::chrono::seconds(120));
    // Reads until the script stands at that gate; false as Finish.
    bool ToGate(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(120));
    // Lets the script go on past that gate.
    void Open(const std::string& name);
    // Reads until that many steps are done.
    bool ToStep(size_t steps, std::chrono::milliseconds timeout = std::chrono::seconds(120));
    // The exit code once the program ended.
    std::optional<int> Exit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void Kill();

    pid_t Pid() const { return process_->pid(); }
    size_t Done() const { return done_; }
    size_t Steps() const { return steps_; }
    const std::string& Failure() const { return failure_; }

    std::vector<std::string> dumps;  // "dump" lines, without the verb
    std::vector<std::string> texts;  // "text" lines: "NAME VALUE"
    std::vector<long> rss;           // "rss" lines, in kB
    std::vector<std::string> at;     // "at" lines (the window and the keyboard after each step), without the verb

private:
    // Reads one line and records it; false on failure or silence.
    bool Read(std::chrono::steady_clock::time_point deadline, std::string* gate);
    std::filesystem::path Gate(const std::string& name) const;

    std::filesystem::path gates_;
    std::unique_ptr<testsupport::Process> process_;
    size_t steps_ = 0;
    size_t done_ = 0;
    std::string failure_;
};

// Open file descriptors and threads of a running process.
int OpenDescriptors(pid_t pid);
int Threads(pid_t pid);

using testsupport::FreePort;

}  // namespace e2e
