// The till program as a process, under the offscreen platform, in a
// configuration folder of the test's own, driven by a script of steps.
#include <unistd.h>

#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/files.h"
#include "testsupport/central_server.h"
#include "testsupport/ports.h"
#include "testsupport/private_cups.h"
#include "testsupport/process.h"
#include "testsupport/program.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::FreePort;

class ProgramTest : public ::testing::Test {
protected:
    fs::path Conf() const { return tmp_ / "conf"; }
    fs::path App() const { return Conf() / "Tolvinar"; }
    fs::path Data() const { return App() / "Data"; }

    // Starts the program with the script; the server root defaults to a port
    // that answers nothing.
    std::unique_ptr<testsupport::Process> Start(const std::vector<std::string>& steps, std::string server = {},
                                                std::string printServer = {}, int instancePort = 0) {
        const fs::path script = tmp_ / ("script" + std::to_string(++scripts_) + ".txt");
        testsupport::WriteScript(script, steps);
        if (server.empty()) {
            server = "http://127.0.0.1:" + std::to_string(FreePort());
        }
        testsupport::ProgramStart start{.conf = Conf(),
                                        .instancePort = instancePort != 0 ? instancePort : port_,
                                        .driver = script,
                                        .server = server};
        if (!printServer.empty()) {
            start.env = {{"CUPS_SERVER", printServer}, {"CUPS_SERVERROOT", (tmp_ / "no-cups-client").string()}};
        }
        return testsupport::StartProgram(CAISSE_DRIVEN, start);
    }

    // Reads the driver's lines until every step is done; false on a failed step.
    static bool Steps(testsupport::Process& p, size_t n, std::string* failure) {
        for (size_t done = 0; done < n;) {
            auto line = p.ReadLine(60s);
            if (!line) {
                *failure = "no output";
                return false;
            }
            if (line->starts_with("failed")) {
                *failure = *line;
                return false;
            }
            if (line->starts_with("ok ")) {
                ++done;
            }
        }
        return true;
    }

    static void RunToEnd(testsupport::Process& p, size_t steps, int code) {
        std::string failure;
        ASSERT_TRUE(Steps(p, steps, &failure)) << failure;
        EXPECT_EQ(p.Wait(60s), code);
    }

    // The configuration of a till that started before, with its data folder.
    void WriteConfig() {
        fs::create_directories(Data());
        std::ofstream(App() / "init_cfg.json")
            << "{\n    \"caisse_num\": \"1\",\n    \"data_path\": \"\",\n    \"old_data_path\": \"\"\n}";
    }

    static std::string Read(const fs::path& file) {
        auto data = support::files::ReadFile(file);
        return data ? *data : std::string();
    }

    testsupport::TempDir tmp_;
    testsupport::HeldPort guard_;  // the till's guard port, kept until it binds it
    int port_ = guard_.port();
    int scripts_ = 0;
};

TEST_F(ProgramTest, FirstStartMakesFoldersFilesAndDatabase) {
    auto p = Start({"visible userCE", "click quitButton"});
    RunToEnd(*p, 2, 0);
    EXPECT_EQ(Read(App() / "init_cfg.json"),
              "{\n    \"caisse_num\": \"1\",\n    \"data_path\": \"\",\n    \"old_data_path\": \"\"\n}");
    EXPECT_TRUE(fs::exists(Data() / "preferences.json"));
    EXPECT_TRUE(fs::exists(Data() / "caisse.db"));
}

TEST_F(ProgramTest, SecondStartReplacesTheFirst) {
    auto first = Start({"visible userCE"});
    std::string failure;
    ASSERT_TRUE(Steps(*first, 1, &failure)) << failure;
    auto second = Start({"visible userCE", "click quitButton"});
    EXPECT_EQ(first->Wait(30s), 0);
    RunToEnd(*second, 2, 0);
}

// Two tills on one data folder (a folder shared between two computers, or
// two guard ports) would send the same sales twice: the second stops on the
// critical-error page and the first goes on selling.
TEST_F(ProgramTest, SecondTillOnTheSameDataFolderStops) {
    const fs::path go = tmp_ / "go";
    auto first = Start({"visible userCE", "await " + go.string(), "click quitButton"});
    std::string failure;
    ASSERT_TRUE(Steps(*first, 1, &failure)) << failure;

    auto second =
        Start({"label Une autre caisse utilise déjà ce dossier de données.", "visible fatalClose", "click fatalClose"},
              {}, {}, FreePort());
    RunToEnd(*second, 2, 1);

    std::ofstream(go) << "";
    RunToEnd(*first, 2, 0);
}

// A crash copy of an earlier start still holds two unsent sales: this start
// takes them into its database for the upload and says so at the login.
TEST_F(ProgramTest, UnsentSalesOfACrashCopyAreRecoveredAndAnnounced) {
    {
        auto p = Start({"visible userCE", "click quitButton"});
        RunToEnd(*p, 2, 0);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((Data() / "caisse.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_caisse, v_ticket) VALUES (1, 2, "
                           "'2026-01-02 10:00:00', 300, 1, 77), (1, 3, '2026-01-02 10:01:00', 100, 1, 78)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    fs::rename(Data() / "caisse.db", Data() / "crash_caisse.db");

    auto p = Start({"dialog 2 vente(s) non envoyée(s) récupérée(s) du fichier mis de côté", "key O", "visible userCE",
                    "click quitButton"});
    RunToEnd(*p, 4, 0);
    ASSERT_EQ(sqlite3_open((Data() / "caisse.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(v_ticket) FROM vente", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const auto* tickets = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    EXPECT_EQ(std::string(tickets ? tickets : ""), "77,78");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A sound file that this program cannot migrate (written by a newer one) is
// not damage: the start stops and the file stays as it is.
TEST_F(ProgramTest, DatabaseOfANewerSchemaStopsTheStartAndStays) {
    {
        auto p = Start({"visible userCE", "click quitButton"});
        RunToEnd(*p, 2, 0);
    }
    // A schema version from the future cannot be migrated.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((Data() / "caisse.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 999", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string newer = Read(Data() / "caisse.db");

    auto p = Start({"label Erreur critique lors de la montée de version de la base de données.", "visible fatalClose",
                    "click fatalClose"});
    RunToEnd(*p, 2, 1);
    EXPECT_EQ(Read(Data() / "caisse.db"), newer);
    EXPECT_FALSE(fs::exists(Data() / "crash_caisse.db"));
}

TEST_F(ProgramTest, DatabaseThatFailsToOpenIsKeptAndReported) {
    fs::create_directories(Data());
    const std::string garbage(4096, 'x');
    std::ofstream(Data() / "caisse.db", std::ios::binary) << garbage;
    auto p = Start(
        {"dialog Erreur lors de l'ouverture de la base de données.", "key O", "visible userCE", "click quitButton"});
    RunToEnd(*p, 4, 0);
    EXPECT_EQ(Read(Data() / "crash_caisse.db"), garbage);
    EXPECT_NE(Read(Data() / "caisse.db"), garbage);
}

// Stored values the settings could not have given (the receipt width of one
// that made the receipt fail to allocate, no copies at all) take their defaults
// at start, the cashier is told which, and the file holds the defaults after.
TEST_F(ProgramTest, OutOfRangePreferencesAreNamedAndRestored) {
    WriteConfig();
    std::ofstream(Data() / "preferences.json") << R"({"chars_per_line": 2000000000, "nb_print": 0, "volume": 0.25})";
    auto p =
        Start({"dialog Certaines préférences avaient une valeur non permise : Nombre d'impressions, Caractères "
               "par ligne.",
               "key O", "visible userCE", "click quitButton"});
    RunToEnd(*p, 4, 0);
    const std::string stored = Read(Data() / "preferences.json");
    EXPECT_NE(stored.find("\"chars_per_line\": 44,"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"nb_print\": 1,"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"volume\": 0.25,"), std::string::npos) << stored;
}

// A print server that takes connections and never answers does not hold the
// start: the login form shows while the printer list is still being asked for
// (with a request time-out far longer than the test waits).
TEST_F(ProgramTest, SilentPrintServerNeverHoldsTheStart) {
    testsupport::ByteSink silent;  // takes every connection, never answers
    WriteConfig();
    std::ofstream(Data() / "preferences.json") << R"({"req_timeout": 600})";
    auto p = Start({"visible userCE", "click quitButton"}, {}, "127.0.0.1:" + std::to_string(silent.port()));
    RunToEnd(*p, 2, 0);
}

TEST_F(ProgramTest, CriticalPageEndsWithExitCodeOne) {
    // Preferences that can be neither read nor written again.
    fs::create_directories(Data() / "preferences.json");
    std::ofstream(App() / "init_cfg.json") << "{}";
    // The click ends the process before its step is reported.
    auto p = Start({"visible fatalClose", "click fatalClose"});
    RunToEnd(*p, 1, 1);
}

// Quitting while the upload task and the status bar wait on a slow server ends
// at once and cleanly (under the sanitizers, a report would change the code).
TEST_F(ProgramTest, QuitsCleanlyWhileTasksWaitOnTheServer) {
    testsupport::CentralServer server;
    ASSERT_FALSE(server.Start());
    server.SetFault("GET /status", testsupport::CentralServer::Fault::Slow(3s));
    auto p = Start({"visible userCE", "click quitButton"}, server.Root());
    RunToEnd(*p, 2, 0);
    EXPECT_TRUE(server.WaitFor([&] { return !server.Requests("GET /status").empty(); }, 10s));
}

// The whole road without a sale: log in against the central server, pick a
// client by number, cancel back to the client screen, log out and quit.
TEST_F(ProgramTest, LogsInPicksAClientLogsOutAndQuits) {
    testsupport::CentralServer server;
    ASSERT_FALSE(server.Start());
    const fs::path shots = fs::path(SHOTS_DIR);
    fs::create_directories(shots);
    auto p =
        Start({"visible userCE", "shot " + (shots / "login.png").string(), "type marie", "key Return", "type soleil",
               "key Return", "visible clientCE", "type 1002", "shot " + (shots / "client.png").string(), "key Return",
               "visible accueilButton", "shot " + (shots / "basket.png").string(), "key Escape",
               "dialog Voulez-vous vraiment annuler la vente ?", "key O", "visible clientCE", "key Escape",
               "visible userCE", "click quitButton"},
              server.Root());
    RunToEnd(*p, 19, 0);
    auto logins = server.Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].username, "marie");
    EXPECT_TRUE(logins[0].accepted);
    EXPECT_TRUE(server.HeaderErrors().empty());
}

}  // namespace
