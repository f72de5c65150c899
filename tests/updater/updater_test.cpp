/*
 * Checks that starting the updater with a server address returns no error and logs exactly one
 * line, "no update: start".
 */
#include "shell/updater/updater.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/log_capture.h"

namespace updater {
namespace {

TEST(Updater, StartOnlyLogsAndReportsNoError) {
    testsupport::LogCapture log;
    const support::Error err = Start("http://127.0.0.1:1/api");
    EXPECT_FALSE(err);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"no update: start"});
}

}  // namespace
}  // namespace updater
