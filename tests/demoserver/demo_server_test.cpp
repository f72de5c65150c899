// The demo server as the demo script runs it: a shop kept in its data folder
// across runs, a test server beside it, and a print server whose queues write
// each job to a file.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/files.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// When ReadFile yields nothing the result is an empty string, so a test can poll a file that does
// not exist yet. A caller cannot tell a missing file from an empty one.
std::string Read(const fs::path& file) {
    auto text = support::files::ReadFile(file);
    return text ? *text : std::string();
}

// The condition is tried before the clock is looked at, so it is checked at least once even with a
// zero timeout. The steady clock keeps changes of the system time out of the wait.
template <class F>
bool WaitUntil(F cond, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One run of the demo server on a data folder.
class DemoRun {
public:
    // Blocks until the server has written its ready file or has exited. Failure is kept in ready_
    // because gtest's ASSERT macros cannot be used in a constructor, so each test asserts ready()
    // before it uses the run.
    DemoRun(const fs::path& data, std::vector<std::string> args) : data_(data) {
        args.insert(args.end(), {"-data", data.string()});
        process_ = std::make_unique<testsupport::Process>(DEMO_SERVER, args);
        // Watching for an exit as well saves waiting the full 30 seconds for a server that failed
        // at once.
        ready_ = WaitUntil([&] { return fs::exists(data / "ready") || !process_->Running(); });
        std::istringstream in(Read(data / "ready"));
        // The ready file holds pairs of words separated by white space, a key and then its
        // address.
        for (std::string key, value; in >> key >> value;) {
            where[key] = value;
        }
        // The wait also succeeds when the process exits, so only the server entry shows that the
        // run can be used.
        ready_ = ready_ && where.contains("server");
    }
    // The tests declare the run after the TempDir, so the server is stopped before its data folder
    // is removed.
    ~DemoRun() {
        // Stop may already have ended the process. Its number could then belong to another one, so
        // the signal is sent only while it runs.
        if (process_->Running()) {
            ::kill(process_->pid(), SIGTERM);
            process_->Wait(20s);
        }
    }
    bool ready() const { return ready_; }
    // Reads the digits after the last colon; for an address ending in ":8080/api", stoi gives 8080
    // and stops at the slash. An unknown key throws from at(), so tests check for optional entries
    // first.
    int Port(const std::string& key) const {
        const std::string& url = where.at(key);
        return std::stoi(url.substr(url.rfind(':') + 1));
    }
    httplib::Client Client(const std::string& key = "server") const {
        httplib::Client c("127.0.0.1", Port(key));
        c.set_read_timeout(10, 0);
        return c;
    }
    // Stops it as the demo script does; its exit code.
    std::optional<int> Stop(std::chrono::milliseconds timeout) {
        ::kill(process_->pid(), SIGTERM);
        // The result is optional, and an empty one is not equal to 0, so comparing it with 0 fails
        // both for a bad exit code and for no exit code.
        return process_->Wait(timeout);
    }

    std::map<std::string, std::string> where;

private:
    fs::path data_;
    std::unique_ptr<testsupport::Process> process_;
    bool ready_ = false;
};

const httplib::Headers kAuth = {{"Authorization", "jeton-demo-0001"}, {"Version", "v3.6.0"}};

// Gives null when there is no answer or the status is not 200, and a discarded value when the body
// is not JSON. Neither case throws here, so callers check is_object or is_array before they go
// deeper.
nlohmann::json Get(httplib::Client& c, const char* path) {
    auto res = c.Get(path, kAuth);
    if (!res || res->status != 200) {
        return {};
    }
    return nlohmann::json::parse(res->body, nullptr, false);
}

TEST(DemoServerTest, KeepsItsShopAndTheSalesItReceivedAcrossRuns) {
    testsupport::TempDir dir;
    const fs::path data = dir / "demo";
    // Kept outside the block because the second run has to ask for the port that the first one was
    // given.
    int port = 0;
    {
        // Port 0 leaves the choice to the system, so tests running together do not collide; the
        // real port is read back from the ready file.
        DemoRun first(data, {"-port", "0"});
        ASSERT_TRUE(first.ready());
        port = first.Port("server");
        auto c = first.Client();
        auto email =
            c.Put("/api/email", kAuth, R"({"clientID":1001,"email":"neuve@exemple.test"})", "application/json");
        ASSERT_TRUE(email);
        ASSERT_EQ(email->status, 200);
        auto sale = c.Post("/api/vente", {{"Authorization", "jeton-demo-0001"}},
                           R"({"vente":{"PdvID":1,"Ticket":101},"ventes_d":[{"ProduitID":3}]})", "application/json");
        ASSERT_TRUE(sale);
        ASSERT_EQ(sale->status, 200);
        ASSERT_EQ(first.Stop(20s), 0);
    }
    const std::string sales = Read(data / "ventes-recues.jsonl");
    // The file holds one JSON object per line, and only the first line is parsed. Bad JSON gives a
    // discarded value, which the next check reports with the file's text.
    const auto saved = nlohmann::json::parse(sales.substr(0, sales.find('\n')), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << sales;
    EXPECT_EQ(saved["vente"]["Ticket"], 101);
    EXPECT_EQ(saved["ventes_d"][0]["ProduitID"], 3);

    // The next run serves the saved shop, not a new one: a change made to the
    // file shows, and so does the till's address change.
    auto shop = nlohmann::json::parse(Read(data / "shop.json"));
    shop["pdv"]["Nom"] = "Épicerie gardée";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // second run reads it.
    std::ofstream(data / "shop.json") << shop.dump();
    DemoRun second(data, {"-port", std::to_string(port)});
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(second.Port("server"), port);
    auto c = second.Client();
    EXPECT_EQ(Get(c, "/api/pdv")["Nom"], "Épicerie gardée");
    const auto clients = Get(c, "/api/client");
    ASSERT_TRUE(clients.is_array());
    EXPECT_EQ(clients[0]["ID"], 1001);
    EXPECT_EQ(clients[0]["Email"], "neuve@exemple.test");
    auto another = c.Post("/api/vente", {{"Authorization", "jeton-demo-0001"}},
                          R"({"vente":{"PdvID":1,"Ticket":102},"ventes_d":[]})", "application/json");
    ASSERT_TRUE(another);
    ASSERT_EQ(second.Stop(20s), 0);
    const std::string both = Read(data / "ventes-recues.jsonl");
    // Two lines mean that the second run added its sale after the first run's and did not start
    // the file again.
    EXPECT_EQ(std::ranges::count(both, '\n'), 2) << both;
    EXPECT_NE(both.find("\"Ticket\":102"), std::string::npos) << both;
}

TEST(DemoServerTest, ServesATestServerOfItsOwn) {
    testsupport::TempDir dir;
    DemoRun run(dir / "demo", {"-port", "0", "-testport", "0"});
    ASSERT_TRUE(run.ready());
    ASSERT_TRUE(run.where.contains("testapi"));
    EXPECT_TRUE(run.where["testapi"].ends_with("/api")) << run.where["testapi"];
    // Both were asked for with port 0, so different numbers show two listeners rather than one
    // address under two names.
    EXPECT_NE(run.Port("testapi"), run.Port("server"));
    auto test = run.Client("testapi");
    auto login = test.Post("/api/auth", R"({"password":"soleil","username":"marie"})", "application/json");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200);
    const auto pdv = Get(test, "/api/pdv");
    ASSERT_TRUE(pdv.is_object());
    EXPECT_TRUE(pdv["Nom"].get<std::string>().ends_with("(test)")) << pdv;
}

TEST(DemoServerTest, WritesEachPrintJobToAFileAndStopsItsPrintServer) {
    testsupport::TempDir dir;
    // The print server's helpers run as another user: they need to reach the spool.
    fs::permissions(dir.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    const fs::path data = dir / "demo";
    DemoRun run(data, {"-port", "0", "-cups"});
    ASSERT_TRUE(run.ready());
    ASSERT_TRUE(run.where.contains("cups"));
    const std::string receipt = std::string("\x1b@Bonjour\n\x1dV\x42\x00", 13);
    const std::string pdf = "%PDF-1.4\n% not much of a page\n%%EOF\n";
    std::ofstream(dir / "r.bin", std::ios::binary) << receipt;
    std::ofstream(dir / "p.pdf", std::ios::binary) << pdf;
    struct Job {
        const char* queue;
        fs::path file;
        fs::path out;
        std::string bytes;
    };
    // Both expected names end in 0001 because each queue numbers its own jobs.
    const Job jobs[] = {{"recu", dir / "r.bin", data / "printouts/ticket-0001.escpos", receipt},
                        {"a4", dir / "p.pdf", data / "printouts/a4-0001.pdf", pdf}};
    for (const auto& job : jobs) {
        // The raw option asks for the file to be passed on unfiltered, which is what lets the
        // output be compared byte for byte. lp returns once the job is queued, so its exit code
        // does not mean that the output exists yet.
        testsupport::Process lp("/usr/bin/lp", {"-h", run.where["cups"], "-d", job.queue, "-o", "raw", job.file});
        ASSERT_EQ(lp.Wait(30s), 0) << job.queue;
    }
    for (const auto& job : jobs) {
        // Compares the whole content rather than testing that the file exists, so a half-written
        // file only prolongs the wait.
        EXPECT_TRUE(WaitUntil([&] { return Read(job.out) == job.bytes; })) << job.out;
    }
    // Its print server goes with it, at once.
    const auto cupsPort = std::stoi(run.where["cups"].substr(run.where["cups"].rfind(':') + 1));
    ASSERT_EQ(run.Stop(5s), 0);
    httplib::Client cups("127.0.0.1", cupsPort);
    cups.set_connection_timeout(1, 0);
    // The result is false only when no HTTP response came back; an error status would still count
    // as true. This therefore requires that nothing answers on the port any more.
    EXPECT_FALSE(cups.Get("/"));
}

}  // namespace
