#include "support/log.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/log_capture.h"

namespace support::log {
namespace {

TEST(Log, OneLinePerMessageDateAndTimeFirst) {
    testsupport::LogCapture log;
    Printf("event %v unknown state %v", "client", "init");
    Printf("already ends with a line feed\n");
    const std::vector<std::string> raw = log.Raw();
    ASSERT_EQ(raw.size(), 2u);
    const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} event client unknown state init\n$)");
    EXPECT_TRUE(std::regex_match(raw[0], stamp)) << raw[0];
    EXPECT_TRUE(raw[1].ends_with("feed\n"));
    EXPECT_FALSE(raw[1].ends_with("\n\n"));
}

TEST(LogDeathTest, FatalExitsWithCodeOne) {
    EXPECT_EXIT(Fatalf("impossible d'ouvrir %s", "caisse.db"), ::testing::ExitedWithCode(1),
                "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] impossible d.ouvrir caisse[.]db");
}

}  // namespace
}  // namespace support::log
