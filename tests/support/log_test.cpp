#include "support/log.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace support::log {
namespace {

std::vector<std::string>& Captured() {
    static std::vector<std::string> lines;
    return lines;
}

void Capture(std::string_view line) {
    Captured().emplace_back(line);
}

TEST(Log, OneLinePerMessageDateAndTimeFirst) {
    Captured().clear();
    SetSinkForTest(&Capture);
    Printf("event %v unknown state %v", "client", "init");
    Printf("already ends with a line feed\n");
    SetSinkForTest(nullptr);
    ASSERT_EQ(Captured().size(), 2u);
    const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} event client unknown state init\n$)");
    EXPECT_TRUE(std::regex_match(Captured()[0], stamp)) << Captured()[0];
    EXPECT_TRUE(Captured()[1].ends_with("feed\n"));
    EXPECT_FALSE(Captured()[1].ends_with("\n\n"));
}

TEST(LogDeathTest, FatalExitsWithCodeOne) {
    EXPECT_EXIT(Fatalf("impossible d'ouvrir %s", "caisse.db"), ::testing::ExitedWithCode(1),
                "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] impossible d.ouvrir caisse[.]db");
}

}  // namespace
}  // namespace support::log
