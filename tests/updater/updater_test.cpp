#include "shell/updater/updater.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log.h"

namespace updater {
namespace {

std::vector<std::string>& Captured() {
    static std::vector<std::string> lines;
    return lines;
}

void Capture(std::string_view line) {
    Captured().emplace_back(line);
}

TEST(Updater, StartOnlyLogsAndReportsNoError) {
    Captured().clear();
    support::log::SetSinkForTest(&Capture);
    const support::Error err = Start("http://127.0.0.1:1/api");
    support::log::SetSinkForTest(nullptr);
    EXPECT_FALSE(err);
    ASSERT_EQ(Captured().size(), 1u);
    EXPECT_TRUE(Captured()[0].ends_with(" no update: start\n")) << Captured()[0];
}

}  // namespace
}  // namespace updater
