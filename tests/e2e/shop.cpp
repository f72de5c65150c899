/*
 * Sets up a shop in a temporary folder and runs the till in it as a child process. Shop starts the
 * server double and the print system, then writes the configuration; Till writes a script, starts
 * the program on it and follows its output. Read alone consumes that output, counting finished
 * steps and storing results, and Finish, ToStep and ToGate loop over it until their goal or a
 * deadline. A gate is a file path in the script, which Open creates.
 */
#include "shop.h"

#include <csignal>

#include <fstream>
#include <stdexcept>

#include "testsupport/program.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Gives -1 when the folder cannot be read, for example because the process has ended, so that a
// failure differs from an empty folder.
int CountEntries(const fs::path& dir) {
    std::error_code ec;
    int n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return ec ? -1 : n;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

int OpenDescriptors(pid_t pid) {
    return CountEntries(fs::path("/proc") / std::to_string(pid) / "fd");
}

int Threads(pid_t pid) {
    return CountEntries(fs::path("/proc") / std::to_string(pid) / "task");
}

Shop::Shop(testsupport::central::Fixture fixture, testsupport::CentralServer::Options serverOptions)
    : server(std::move(fixture), std::move(serverOptions)) {
    // Taken in the body because guardPort_ is declared after instancePort and so is built later.
    instancePort = guardPort_.port();
    if (auto err = server.Start()) {
        throw std::runtime_error(err.message());
    }
    cups = std::make_unique<testsupport::PrivateCups>(sink.port());
    Preferences();
}

// Members go in reverse order of declaration, so the print system ends before the sink it prints
// to.
Shop::~Shop() = default;

void Shop::Preferences(const nlohmann::json& changes) {
    WriteFile(App() / "init_cfg.json",
              "{\n    \"caisse_num\": \"1\",\n    \"data_path\": \"\",\n    \"old_data_path\": \"\"\n}");
    nlohmann::json prefs = {
        {"printer", testsupport::PrivateCups::kQueue},
        {"print_ticket", true},
        {"ticket_format", "Ticket"},
        {"confirm_print", false},
        {"nb_print", 1},
        {"chars_per_line", 44},
        {"send_email", true},
        {"fill_mode_paiement", false},
        {"pre_fill_encaiss", false},
        {"print_budget_date", 2},
        {"default_paiement", "Espèces"},
        {"req_timeout", 1},
        {"volume", 0},
        {"font_size", 14},
        {"font_color", "Défaut"},
        {"theme", "Clair"},
        {"printer_profile", "Epson TM-T20 compatible"},
    };
    // Starts from the defaults on each call: a change made by an earlier call is lost unless it is
    // passed again.
    prefs.update(changes);
    WriteFile(Data() / "preferences.json", prefs.dump(4));
}

Till::Till(Shop& shop, std::vector<std::string> steps, Options options) {
    // Each run its own script and gates.
    static int runs = 0;
    // The counter runs across all shops of the test program. A second till on the same shop thus
    // gets fresh gates, not the files that the first run's Open left there.
    const std::string run = std::to_string(++runs);
    gates_ = shop.Folder() / ("gates" + run);
    fs::create_directories(gates_);
    const fs::path script = shop.Folder() / ("script" + run + ".txt");
    for (std::string& s : steps) {
        // In the first run "gate sold" becomes "gate " and the path of gates1/sold in the shop's
        // folder, so scenarios can use short names.
        if (s.starts_with("gate ")) {
            s = "gate " + Gate(s.substr(5)).string();
        }
    }
    testsupport::WriteScript(script, steps);
    steps_ = steps.size();
    testsupport::ProgramStart start{.conf = shop.Conf(),
                                    .instancePort = shop.instancePort,
                                    .driver = script,
                                    .server = options.server.empty() ? shop.server.Root() : options.server,
                                    .args = options.args,
                                    .env = {{"CAISSE_DRIVER_TIMEOUT", std::to_string(options.stepSeconds)},
                                            {"CAISSE_UPLOAD_PERIOD_MS", std::to_string(options.uploadPeriodMs)},
                                            {"CUPS_SERVER", shop.cups->server()}}};
    start.env.insert(start.env.end(), options.env.begin(), options.env.end());
    process_ = testsupport::StartProgram(CAISSE_E2E_PROGRAM, start);
}

fs::path Till::Gate(const std::string& name) const {
    return gates_ / name;
}

bool Till::Read(std::chrono::steady_clock::time_point deadline, std::string* gate) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, the wait is 1 ms, not zero or negative.
    auto line = process_->ReadLine(std::max(left, std::chrono::milliseconds(1)));
    if (!line) {
        failure_ = "no output from the program after step " + std::to_string(done_);
        return false;
    }
    if (line->starts_with("failed")) {
        failure_ = *line;
        return false;
    }
    // Only "ok" lines advance the step count; a line with an unknown verb is skipped and still
    // counts as a successful read.
    if (line->starts_with("ok ")) {
        ++done_;
    } else if (line->starts_with("dump ")) {
        dumps.push_back(line->substr(5));
    } else if (line->starts_with("text ")) {
        texts.push_back(line->substr(5));
    } else if (line->starts_with("at ")) {
        at.push_back(line->substr(3));
    } else if (line->starts_with("rss ")) {
        rss.push_back(std::stol(line->substr(4)));
    } else if (line->starts_with("gate ") && gate) {
        *gate = line->substr(5);
    }
    return true;
}

bool Till::Finish(std::chrono::milliseconds timeout) {
    return ToStep(steps_, timeout);
}

bool Till::ToStep(size_t steps, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The count runs from the program's start, not from this call, so a number already reached
    // returns at once. The timeout covers the whole wait, not each line.
    while (done_ < steps) {
        if (!Read(deadline, nullptr)) {
            return false;
        }
    }
    return true;
}

bool Till::ToGate(const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string want = Gate(name).string();
    std::string gate;
    // Other gates' lines are passed over. A gate line that Finish or ToStep has already read does
    // not come again, so this must be called before them.
    while (gate != want) {
        if (!Read(deadline, &gate)) {
            return false;
        }
    }
    return true;
}

void Till::Open(const std::string& name) {
    WriteFile(Gate(name), "");
}

std::optional<int> Till::Exit(std::chrono::milliseconds timeout) {
    return process_->Wait(timeout);
}

void Till::Kill() {
    ::kill(process_->pid(), SIGKILL);
    process_->Wait(std::chrono::seconds(30));
}

}  // namespace e2e
