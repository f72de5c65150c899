// The till program as a process, under the offscreen platform and against the
// central-server double: its data folder is moved from the settings while it
// runs, it restarts itself, and the restarted program works from the new folder.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "testsupport/central_server.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/program.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::FreePort;

std::string Read(const fs::path& file) {
    auto data = support::files::ReadFile(file);
    return data ? *data : std::string();
}

// Runs SQL on a database file; the rows of a query, one text a row with its
// values joined by "|" (NULL for a missing value).
std::vector<std::string> Sql(const fs::path& file, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        sqlite3_close(db);
        return rows;
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
            std::string row;
            for (int i = 0; i < n; ++i) {
                row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
            }
            static_cast<std::vector<std::string>*>(out)->push_back(row);
            return 0;
        },
        &rows, &err);
    if (rc != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (err ? err : "?");
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return rows;
}

class DataMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The restarted program is this test's grandchild: as a subreaper the
        // test gets it as a child once its parent ends, and can wait for it.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        fs::create_directories(Scripts());
    }
    void TearDown() override {
        // On failure, the driver's log and pictures are kept for a person to read.
        if (HasFailure()) {
            const fs::path keep = fs::path(FAILURES_DIR);
            fs::create_directories(keep);
            for (const auto& e : fs::directory_iterator(tmp_.path())) {
                if (e.path().filename().string().starts_with("driver.log")) {
                    fs::copy_file(e.path(), keep / e.path().filename(), fs::copy_options::overwrite_existing);
                }
            }
        }
        // A restarted program that is still running (a failed step) is ended.
        if (adopted_ > 0) {
            ::kill(adopted_, SIGKILL);
            int st = 0;
            ::waitpid(adopted_, &st, 0);
        }
    }

    fs::path Conf() const { return tmp_ / "conf"; }
    fs::path App() const { return Conf() / "Tolvinar"; }
    fs::path Data() const { return App() / "Data"; }
    fs::path Scripts() const { return tmp_ / "scripts"; }
    fs::path Log() const { return tmp_ / "driver.log"; }

    // Adds the script that the next start of the program runs.
    void Script(const std::vector<std::string>& steps) {
        testsupport::WriteScript(Scripts() / ("script" + std::to_string(++scripts_) + ".txt"), steps);
    }

    std::unique_ptr<testsupport::Process> Start(const std::string& server) {
        return testsupport::StartProgram(
            CAISSE_MOVING, {.conf = Conf(),
                            .instancePort = port_,
                            .driver = Scripts(),
                            .server = server,
                            .env = {{"CAISSE_DRIVER_LOG", Log().string()}, {"CAISSE_DRIVER_TIMEOUT", "30"}}});
    }

    // The driver's lines, as "PID rest".
    std::vector<std::string> LogLines() const {
        std::istringstream in(Read(Log()));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The programs that started, in order.
    std::vector<pid_t> Started() const {
        std::vector<pid_t> pids;
        for (const auto& l : LogLines()) {
            if (l.find(" start ") != std::string::npos) {
                pids.push_back(static_cast<pid_t>(std::stol(l)));
            }
        }
        return pids;
    }
    // Waits until the program pid reported n steps done; false on a failed step
    // (written to failure) or when the time runs out.
    bool Steps(pid_t pid, size_t n, std::string* failure) const {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        const std::string me = std::to_string(pid) + " ";
        while (std::chrono::steady_clock::now() < deadline) {
            size_t done = 0;
            for (const auto& l : LogLines()) {
                if (!l.starts_with(me)) {
                    continue;
                }
                if (l.find(" failed ") != std::string::npos) {
                    *failure = l;
                    return false;
                }
                done += l.find(" ok ") != std::string::npos;
            }
            if (done >= n) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        *failure = "program " + std::to_string(pid) + " did not reach step " + std::to_string(n);
        return false;
    }
    // The exit code of the restarted program, which the test adopted.
    std::optional<int> WaitAdopted(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int st = 0;
            if (::waitpid(adopted_, &st, WNOHANG) == adopted_) {
                adopted_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    testsupport::TempDir tmp_;
    testsupport::HeldPort guard_;  // the till's guard port, kept until it binds it
    int port_ = guard_.port();
    int scripts_ = 0;
    pid_t adopted_ = -1;  // the restarted program, until it is waited for
};

const char* const kDumpVentes =
    "SELECT v_id, v_pdv, v_client, v_date, v_total, v_caisse, v_faitpar, v_ticket, v_mp_esp, v_total_reel "
    "FROM vente ORDER BY v_id";
const char* const kDumpLines =
    "SELECT vd_id, vd_vid, vd_produit, vd_qte, vd_prix, vd_part, vd_remise, vd_partpourcent FROM vente_d "
    "ORDER BY vd_id";

// Two baskets parked for clients 1003 and 1005 and three finished sales not yet
// uploaded (the server refuses them), in the database of the running program.
TEST_F(DataMoveTest, RunningProgramKeepsEveryParkedBasketAndUnsentSale) {
    testsupport::CentralServer server;
    ASSERT_FALSE(server.Start());
    server.SetFault("POST /vente", testsupport::CentralServer::Fault::Status(500));

    // A first start makes the folders, the files and the database.
    Script({"visible userCE", "click quitButton"});
    {
        auto p = Start(server.Root());
        EXPECT_EQ(p->Wait(120s), 0);
    }
    ASSERT_TRUE(fs::exists(Data() / "caisse.db"));
    Sql(Data() / "caisse.db",
        "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_caisse, v_faitpar, v_ticket) VALUES "
        "(1, 1003, '2026-12-17 09:00:00+01:00', 0, 1, 1, NULL),"
        "(1, 1005, '2026-12-17 09:10:00+01:00', 0, 1, 1, NULL);"
        "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_caisse, v_faitpar, v_ticket, v_mp_esp, v_total_reel) "
        "VALUES (1, 1002, '2026-12-16 17:01:02+01:00', 1250, 1, 1, 101, 1250, 2000),"
        "(1, 1004, '2026-12-16 17:05:00+01:00', 300, 1, 1, 102, 300, 450),"
        "(1, 1006, '2026-12-16 17:09:59+01:00', 75, 1, 1, 103, 75, 99);"
        "INSERT INTO vente_d (vd_vid, vd_produit, vd_qte, vd_prix, vd_part, vd_remise, vd_partpourcent) VALUES "
        "(1, 5, 2, 150, 50, NULL, 30), (1, 6, 1, 200, 66, NULL, 30), (2, 7, 3, 120, 40, 10, 30),"
        "(3, 5, 1, 150, 50, NULL, 30), (4, 8, 2, 150, 50, NULL, 30), (5, 9, 1, 99, 33, NULL, 30);");
    const auto ventes = Sql(Data() / "caisse.db", kDumpVentes);
    const auto lines = Sql(Data() / "caisse.db", kDumpLines);
    ASSERT_EQ(ventes.size(), 5u);
    ASSERT_EQ(lines.size(), 6u);

    const fs::path target = tmp_ / "ailleurs" / "Caisse";
    fs::create_directories(target);
    const std::vector<std::string> login = {"visible userCE", "type marie",       "key Return",        "type soleil",
                                            "key Return",     "visible clientCE", "count attenteRow 2"};
    auto settings = [](const std::string& folder) {
        return std::vector<std::string>{"click menuButton", "menuhas 3 vente(s) non synchronisée(s)",
                                        "menu Paramètres",  "visible settingsPopup",
                                        "tab Technique",    "is dataPathValue " + folder};
    };
    // The running program: logged in, the two baskets in its waiting list and
    // the three sales counted; the folder moved from the settings.
    std::vector<std::string> moving = login;
    for (const auto& s : settings(Data().string())) {
        moving.push_back(s);
    }
    moving.insert(moving.end(),
                  {"click menuBtn", "menu Modifier l'emplacement des données", "folder " + target.string(),
                   "dialog nécessite un redémarrage", "button Redémarrer (O)"});
    Script(moving);
    // The restarted program: the same baskets and sales, from the new folder.
    std::vector<std::string> restarted = login;
    for (const auto& s : settings(target.string())) {
        restarted.push_back(s);
    }
    restarted.insert(restarted.end(), {"click saveSettings", "visible clientCE", "click logoutButton",
                                       "dialog Vous avez des ventes non synchronisées", "button Oui (O)",
                                       "visible userCE", "click quitButton"});
    Script(restarted);

    auto p = Start(server.Root());
    std::string failure;
    // The last click restarts the program before its step is reported.
    ASSERT_TRUE(Steps(p->pid(), moving.size() - 1, &failure)) << failure;
    EXPECT_EQ(p->Wait(60s), 0);

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (adopted_ < 0 && std::chrono::steady_clock::now() < deadline) {
        const auto pids = Started();
        if (pids.size() == 3) {
            adopted_ = pids.back();
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(adopted_, 0) << "the program did not start again";
    ASSERT_TRUE(Steps(adopted_, restarted.size() - 1, &failure)) << failure;
    EXPECT_EQ(WaitAdopted(60s), 0);

    EXPECT_EQ(Sql(target / "caisse.db", kDumpVentes), ventes);
    EXPECT_EQ(Sql(target / "caisse.db", kDumpLines), lines);
    EXPECT_TRUE(fs::exists(target / "preferences.json"));
    // The old folder was cleaned at the restart, and the configuration says so.
    EXPECT_FALSE(fs::exists(Data())) << "left: " << (fs::exists(Data() / "caisse.db") ? "caisse.db" : "other files");
    EXPECT_EQ(Read(App() / "init_cfg.json"), "{\n    \"caisse_num\": \"1\",\n    \"data_path\": \"" + target.string() +
                                                 "\",\n    \"old_data_path\": \"\"\n}");
    EXPECT_TRUE(server.Sales().empty());
}

}  // namespace
