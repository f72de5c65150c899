// The real till program against the central-server double: whole sales from
// the login to the client screen, and the program killed while it finishes a
// sale, then started again.
#include <signal.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testsupport/central_server.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/program.h"
#include "testsupport/temp_dir.h"

namespace ticket_program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::FreePort;

// Client 1002's card: its number on twelve digits and the EAN-13 check digit.
constexpr const char* kCard = "0000000010023";

// What the database holds of client 1002's sales: the unfinished ones with
// their line counts, the finished ones with their ticket numbers and lines.
struct Sales {
    std::vector<int> parkedLines;
    std::vector<std::pair<int64_t, int>> finished;  // ticket, lines
};

class SaleProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two products of known participation, and a client without tariffs.
        server.Update([](testsupport::central::Fixture& f) {
            for (auto& p : f.produits) {
                if (p.ID == 3) {
                    p.PrixVente = 6.00;
                    p.Participation = 4.50;
                }
                if (p.ID == 4) {
                    p.PrixVente = 4.00;
                    p.Participation = 2.80;
                }
            }
            std::erase_if(f.tarifs, [](const auto& t) { return t.ClientID == 1002; });
        });
        ASSERT_FALSE(server.Start());
        fs::create_directories(Spool());
        // A first start writes the default preferences, changed then for printing.
        auto p = Start({"visible userCE", "click quitButton"});
        RunToEnd(*p, 2);
    }

    fs::path Data() const { return tmp_ / "conf" / "Tolvinar" / "Data"; }
    fs::path Spool() const { return tmp_ / "spool"; }

    void SetPreferences(const nlohmann::json& changes) {
        std::ifstream in(Data() / "preferences.json");
        nlohmann::json prefs = nlohmann::json::parse(in);
        prefs.update(changes);
        std::ofstream(Data() / "preferences.json") << prefs.dump(4);
    }

    std::unique_ptr<testsupport::Process> Start(const std::vector<std::string>& steps) {
        const fs::path script = tmp_ / ("script" + std::to_string(++scripts_) + ".txt");
        testsupport::WriteScript(script, steps);
        return testsupport::StartProgram(CAISSE_SALE_DRIVEN, {.conf = tmp_ / "conf",
                                                              .instancePort = port_,
                                                              .driver = script,
                                                              .server = server.Root(),
                                                              .env = {{"CAISSE_SPOOL_DIR", Spool().string()}}});
    }

    // Reads the driver's lines until n more steps are done.
    static void Steps(testsupport::Process& p, size_t n) {
        for (size_t done = 0; done < n;) {
            auto line = p.ReadLine(60s);
            ASSERT_TRUE(line.has_value()) << "no output";
            ASSERT_FALSE(line->starts_with("failed")) << *line;
            if (line->starts_with("ok ")) {
                ++done;
            }
        }
    }
    static void RunToEnd(testsupport::Process& p, size_t n) {
        ASSERT_NO_FATAL_FAILURE(Steps(p, n));
        EXPECT_EQ(p.Wait(60s), 0);
    }

    Sales ReadSales() const {
        Sales out;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2((Data() / "caisse.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT v_ticket, (SELECT COUNT(*) FROM vente_d WHERE vd_vid = v_id) FROM vente "
                                     "WHERE v_client = 1002 ORDER BY v_id",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int lines = sqlite3_column_int(st, 1);
            if (sqlite3_column_type(st, 0) == SQLITE_NULL) {
                out.parkedLines.push_back(lines);
            } else {
                out.finished.emplace_back(sqlite3_column_int64(st, 0), lines);
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    std::vector<fs::path> Spooled(const std::string& prefix) const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(Spool())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(prefix) && !name.ends_with(".part")) {
                out.push_back(e.path());
            }
        }
        return out;
    }

    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The text of a PDF file, as pdftotext reads it.
    static std::string PdfText(const fs::path& file) {
        const std::string command = "pdftotext -layout '" + file.string() + "' -";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) {
                out.append(buf, n);
            }
            ::pclose(pipe);
        }
        return out;
    }

    // Logs in, takes client 1002 by its card and rings up products 3 and 4
    // (7,30 €), then shows the payment screen.
    static std::vector<std::string> UpToPayment() {
        return {"visible userCE",
                "type marie",
                "key Return",
                "type soleil",
                "key Return",
                "visible clientCE",
                std::string("type ") + kCard,
                "key Return",
                "wait codeCE",
                "type p3",
                "key Return",
                "rows 1",
                "type p4",
                "key Return",
                "rows 2",
                "key F5",
                "wait paieCE"};
    }
    // 5 € by cheque and 5 € in cash: 2,70 € of change; then F8 and "Oui".
    static std::vector<std::string> PayAndTerminer() {
        return {"select modePaiementSelect Chèque",
                "wait paieCE",
                "key Ctrl+A",
                "type 5",
                "key Return",
                "visible paiementRow",
                "select modePaiementSelect Espèces",
                "wait paieCE",
                "key Ctrl+A",
                "type 5",
                "key Return",
                "visible renduLine",
                "key F8",
                "dialog Voulez-vous terminer la vente ?",
                "key O"};
    }

    testsupport::CentralServer server;
    testsupport::TempDir tmp_;
    testsupport::HeldPort guard_;  // the till's guard port, kept until it binds it
    int port_ = guard_.port();
    int scripts_ = 0;
};

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST_F(SaleProgramTest, WholeSaleIsPrintedMailedAndUploaded) {
    for (const std::string format : {"Ticket", "A4"}) {
        SCOPED_TRACE(format);
        server.ClearRecords();
        SetPreferences({{"printer", "Caisse"},
                        {"print_ticket", true},
                        {"confirm_print", false},
                        {"ticket_format", format},
                        {"send_email", true},
                        {"default_paiement", "Espèces"},
                        {"pre_fill_encaiss", true}});
        // Back on the client screen, the program waits until the upload task
        // has sent the sale (its steps give up after 20 s), then logs out and quits.
        const fs::path uploaded = tmp_ / ("uploaded-" + format);
        const auto script = Concat({UpToPayment(),
                                    PayAndTerminer(),
                                    {"wait emailCE", "key Return", "visible clientCE", "await " + uploaded.string(),
                                     "key Escape", "visible userCE", "click quitButton"}});
        auto p = Start(script);
        ASSERT_NO_FATAL_FAILURE(Steps(*p, script.size() - 4));
        EXPECT_TRUE(server.WaitFor([&] { return !server.Sales().empty(); }, 15s));
        std::ofstream(uploaded) << "go";
        RunToEnd(*p, 4);

        // Stored once, then uploaded once (the upload removes it from the
        // database), exactly as finished.
        const Sales sales = ReadSales();
        const auto received = server.Sales();
        ASSERT_EQ(received.size(), 1u);
        const auto& v = received[0].vente;
        const int64_t ticket = v.value("Ticket", int64_t{0});
        EXPECT_GT(ticket, 0);
        EXPECT_EQ(v.value("ClientID", int64_t{0}), 1002) << v.dump();
        EXPECT_EQ(v.value("Total", int64_t{0}), 730) << v.dump();
        EXPECT_EQ(v.value("Rendu", int64_t{0}), 270) << v.dump();
        EXPECT_EQ(v.value("MpChq", int64_t{0}), 500) << v.dump();
        EXPECT_EQ(v.value("MpEsp", int64_t{0}), 500) << v.dump();
        EXPECT_EQ(received[0].lignes.size(), 2u);
        // The program may have ended between the upload and the removal.
        EXPECT_TRUE(sales.parkedLines.empty());
        EXPECT_LE(sales.finished.size(), 1u);
        for (const auto& [number, lines] : sales.finished) {
            EXPECT_EQ(number, ticket);
            EXPECT_EQ(lines, 2);
        }

        // The ticket sent for e-mailing, to the client's address.
        const auto emails = server.Emails();
        ASSERT_EQ(emails.size(), 1u);
        EXPECT_NE(emails[0].dump().find("client1002@exemple.test"), std::string::npos) << emails[0].dump();

        if (format == "Ticket") {
            const auto receipts = Spooled("receipt-");
            ASSERT_EQ(receipts.size(), 1u);
            const std::string bytes = Read(receipts[0]);
            EXPECT_NE(bytes.find(std::to_string(ticket)), std::string::npos);
            EXPECT_NE(bytes.find("7,30"), std::string::npos);
        } else {
            const auto pages = Spooled("a-four-");
            ASSERT_EQ(pages.size(), 1u);
            const std::string text = PdfText(pages[0]);
            EXPECT_NE(text.find(std::to_string(ticket)), std::string::npos) << text;
            EXPECT_NE(text.find("7,30"), std::string::npos) << text;
        }
    }
}

// Killed at a point of the finishing, then started again: the basket is either
// still parked whole, or stored once under its ticket number and no longer parked.
TEST_F(SaleProgramTest, KilledWhileFinishingKeepsOneWholeBasket) {
    struct Point {
        const char* name;
        std::vector<std::string> wait;  // steps after "Oui", the last reached when killed
        bool stored;
    };
    const std::vector<Point> points = {
        {"at the question", {}, false},
        {"at the printing question", {"dialog Voulez-vous imprimer le ticket ?"}, true},
        {"at the e-mail pop-up", {"dialog Voulez-vous imprimer le ticket ?", "key O", "wait emailCE"}, true},
        {"while the e-mail is sent",
         {"dialog Voulez-vous imprimer le ticket ?", "key O", "wait emailCE", "key Return",
          "dialog Envoie de l'email..."},
         true},
    };
    SetPreferences({{"printer", "Caisse"},
                    {"print_ticket", true},
                    {"confirm_print", true},
                    {"ticket_format", "Ticket"},
                    {"send_email", true},
                    {"default_paiement", "Espèces"},
                    {"pre_fill_encaiss", true}});
    // The server refuses uploads, so that a stored sale stays in the database
    // where this test looks for it.
    server.SetFault("POST /vente", testsupport::CentralServer::Fault::Status(503));
    // The e-mail stays on its way while the program is killed.
    server.SetFault("POST /email", testsupport::CentralServer::Fault::Slow(20s));
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            fs::remove(Data() / (std::string("caisse.db") + suffix));
        }
        auto steps = Concat({UpToPayment(), PayAndTerminer(), point.wait});
        if (point.wait.empty()) {
            // Killed with the question open: the answer is never given.
            steps.pop_back();
        }
        {
            auto p = Start(steps);
            ASSERT_NO_FATAL_FAILURE(Steps(*p, steps.size()));
            ASSERT_EQ(::kill(p->pid(), SIGKILL), 0);
            EXPECT_EQ(p->Wait(30s), 128 + SIGKILL);
        }
        const Sales sales = ReadSales();
        if (point.stored) {
            EXPECT_TRUE(sales.parkedLines.empty());
            ASSERT_EQ(sales.finished.size(), 1u);
            EXPECT_GT(sales.finished[0].first, 0);
            EXPECT_EQ(sales.finished[0].second, 2);
        } else {
            EXPECT_TRUE(sales.finished.empty());
            EXPECT_EQ(sales.parkedLines, std::vector<int>{2});
        }

        // Started again: the same state; a parked basket comes back whole when
        // its client is taken again.
        std::vector<std::string> again = {"visible userCE", "type marie", "key Return",
                                          "type soleil",    "key Return", "visible clientCE"};
        if (!point.stored) {
            again.insert(again.end(), {"type 1002", "key Return", "rows 2"});
        }
        auto p = Start(again);
        ASSERT_NO_FATAL_FAILURE(Steps(*p, again.size()));
        ASSERT_EQ(::kill(p->pid(), SIGKILL), 0);
        EXPECT_EQ(p->Wait(30s), 128 + SIGKILL);
        const Sales after = ReadSales();
        EXPECT_EQ(after.parkedLines, sales.parkedLines);
        EXPECT_EQ(after.finished, sales.finished);
    }
}

}  // namespace
}  // namespace ticket_program_test
