// The real till program against the central-server double: a basket rung up,
// parked with F6 and taken back from the waiting list exactly as it was; a
// line chosen through the filter, kept through the payment screen and back.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/central_server.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/program.h"
#include "testsupport/temp_dir.h"

namespace panier_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the driver printed while the program ran its steps: the basket dumps,
// the first failure (empty when every step was done) and the exit code.
struct DriverRun {
    std::vector<std::string> dumps;
    std::string failure;
    std::optional<int> exitCode;  // none when the program did not end in time
};

// Runs the till on a server double and a configuration folder of its own,
// driven by the steps to the program's end.
DriverRun RunTill(const std::vector<std::string>& steps) {
    DriverRun run;
    testsupport::HeldPort guard;  // the till's guard port, kept until it binds it
    testsupport::CentralServer server;
    if (auto err = server.Start()) {
        run.failure = "server: " + err.message();
        return run;
    }
    testsupport::TempDir tmp;
    const fs::path script = tmp.path() / "script.txt";
    testsupport::WriteScript(script, steps);
    auto p = testsupport::StartProgram(
        CAISSE_BASKET_DRIVEN,
        {.conf = tmp.path() / "conf", .instancePort = guard.port(), .driver = script, .server = server.Root()});
    size_t done = 0;
    while (done < steps.size()) {
        auto line = p->ReadLine(60s);
        if (!line) {
            run.failure = "no output after step " + std::to_string(done);
            break;
        }
        if (line->starts_with("failed")) {
            run.failure = *line;
            break;
        }
        if (line->starts_with("dump ")) {
            run.dumps.push_back(line->substr(5));
        } else if (line->starts_with("ok ")) {
            ++done;
        }
    }
    run.exitCode = p->Wait(60s);
    return run;
}

TEST(ProgramTest, BasketParkedWithF6ComesBackAsItWas) {
    const fs::path shots = fs::path(SHOTS_DIR);
    fs::create_directories(shots);
    // Client 1002: a 50 % tariff on category 3 (product 14) and a tension
    // history; product 21 is sold by weight, product 25 is under tension.
    const std::vector<std::string> steps = {
        "visible userCE", "type marie", "key Return", "type soleil", "key Return", "visible clientCE", "type 1002",
        "key Return", "wait codeCE",
        // Five products: one weighed (1,5 kg), one with a tariff, one under tension.
        "key F4", "type 1,5", "key F3", "type p21", "key Return", "rows 1", "type p14", "key Return", "rows 2",
        "type p25", "key Return", "rows 3", "visible tensionBanner", "type p3", "key Return", "rows 4", "type p4",
        "key Return", "rows 5",
        // The last one removed, the one under tension discounted by half.
        "key Delete", "rows 4", "key Up", "click remise50Button", "shot " + (shots / "basket-before.png").string(),
        "dump",
        // Parked, then taken back from the waiting list.
        "key F6", "dialog Voulez-vous mettre la vente en attente ?", "key O", "wait clientCE", "visible attenteRow",
        "click attenteRow", "wait codeCE", "rows 4", "shot " + (shots / "basket-after.png").string(), "dump",
        // Cancelled, logged out and quit, each while a notice, a totals signal,
        // a basket signal and a pad key are being sent: nothing waits forever.
        "send notice", "send total", "send basket", "send pad", "key Escape",
        "dialog Voulez-vous vraiment annuler la vente ?", "key O", "wait clientCE", "sent", "send notice", "send total",
        "send pad", "key Escape", "visible userCE", "sent", "send notice", "send total", "send pad",
        "click quitButton"};
    const DriverRun run = RunTill(steps);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string>& dumps = run.dumps;
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0], dumps[1]);
    const std::string& before = dumps[0];
    // Four lines: the weighed one at 1.5, the tension mark, a discount shown.
    EXPECT_NE(before.find("p21|Carottes 21|1.5|"), std::string::npos) << before;
    EXPECT_NE(before.find("|⚠ Pâtes torsades 25|"), std::string::npos) << before;
    EXPECT_EQ(before.find("p4|"), std::string::npos) << before;
    EXPECT_NE(before.find(" totals "), std::string::npos);
    EXPECT_NE(before.find("|4 articles"), std::string::npos) << before;
}

// The basket filtered down to one line, that line selected, then the payment
// screen and back ("Retour", "Oui"): the basket shown again is reloaded and no
// longer filtered, and the quantity typed then goes to the line selected
// through the filter, not to the line now at its place in the table.
TEST(ProgramTest, LineSelectedThroughTheFilterKeepsItsSelectionThroughThePaymentScreen) {
    // p4 is "Farine T55 4", p3 "Huile de tournesol 3": the filter "huile"
    // leaves the basket's second line alone, as its first visible line.
    const std::vector<std::string> steps = {
        "visible userCE", "type marie", "key Return", "type soleil", "key Return", "visible clientCE", "type 1002",
        "key Return", "wait codeCE", "type p4", "key Return", "rows 1", "type p3", "key Return", "rows 2",
        // Filtered, then the payment screen and back.
        "key Ctrl+F", "wait searchCE", "type huile", "rows 1", "key F5", "wait paieCE", "click retourButton",
        "dialog Voulez-vous annuler l'encaissement ?", "key O", "wait codeCE", "rows 2",
        // A quantity for the selected line.
        "key F4", "wait qteCE", "type 3", "key Return", "wait codeCE", "dump",
        // Cancelled, logged out and quit.
        "key Escape", "dialog Voulez-vous vraiment annuler la vente ?", "key O", "wait clientCE", "key Escape",
        "visible userCE", "click quitButton"};
    const DriverRun run = RunTill(steps);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    const std::string& shown = run.dumps[0];
    EXPECT_NE(shown.find("p3|Huile de tournesol 3|3|"), std::string::npos) << shown;
    EXPECT_NE(shown.find("p4|Farine T55 4|1|"), std::string::npos) << shown;
}

}  // namespace
}  // namespace panier_test
