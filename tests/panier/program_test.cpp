// The real till program against the central-server double: a basket rung up,
// parked with F6 and taken back from the waiting list exactly as it was.
#include <filesystem>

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

using testsupport::FreePort;

TEST(ProgramTest, BasketParkedWithF6ComesBackAsItWas) {
    testsupport::CentralServer server;
    ASSERT_FALSE(server.Start());
    testsupport::TempDir tmp;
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
    const fs::path script = tmp.path() / "script.txt";
    testsupport::WriteScript(script, steps);
    auto program = testsupport::StartProgram(
        CAISSE_BASKET_DRIVEN,
        {.conf = tmp.path() / "conf", .instancePort = FreePort(), .driver = script, .server = server.Root()});
    testsupport::Process& p = *program;

    std::vector<std::string> dumps;
    size_t done = 0;
    std::string failure;
    while (done < steps.size()) {
        auto line = p.ReadLine(60s);
        if (!line) {
            failure = "no output after step " + std::to_string(done);
            break;
        }
        if (line->starts_with("failed")) {
            failure = *line;
            break;
        }
        if (line->starts_with("dump ")) {
            dumps.push_back(line->substr(5));
        } else if (line->starts_with("ok ")) {
            ++done;
        }
    }
    ASSERT_EQ(failure, "");
    EXPECT_EQ(p.Wait(60s), 0);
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

}  // namespace
}  // namespace panier_test
