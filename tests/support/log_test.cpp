/*
 * Checks the log's line format and the way a fatal message ends the process. Ordinary messages are
 * captured in memory and compared as raw lines, while fatal ones run in a child process whose exit
 * code and error output are examined.
 */
#include "support/log.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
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
    // The pattern covers the whole raw line, including the line feed that the message itself did
    // not have.
    const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} event client unknown state init\n$)");
    EXPECT_TRUE(std::regex_match(raw[0], stamp)) << raw[0];
    EXPECT_TRUE(raw[1].ends_with("feed\n"));
    EXPECT_FALSE(raw[1].ends_with("\n\n"));
}

TEST(LogDeathTest, FatalExitsWithCodeOne) {
    // The text is a regular expression, so a dot stands for the apostrophe and [.] for a real dot.
    EXPECT_EXIT(Fatalf("impossible d'ouvrir %s", "caisse.db"), ::testing::ExitedWithCode(1),
                "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] impossible d.ouvrir caisse[.]db");
}

TEST(LogDeathTest, FatalFromAnotherTaskRunsNoExitHandlerOrDestructor) {
    // Were the exit handlers or the static destructors to run, the process would
    // end with code 3 instead of 1.
    struct Trap {
        // _Exit ends the process at once with code 3, so whichever trap ran first would show in
        // the exit code.
        ~Trap() { std::_Exit(3); }
    };
    EXPECT_EXIT(
        {
            static Trap trap;
            (void)trap;
            std::atexit([] { std::_Exit(3); });
            std::thread task([] { Fatalf("arrêt depuis une tâche"); });
            task.join();
        },
        ::testing::ExitedWithCode(1), "arrêt depuis une tâche");
}

}  // namespace
}  // namespace support::log
