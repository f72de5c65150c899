/*
 * Prepares the environment before QApplication reads it; the platform and audio defaults give way
 * to values already set.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>

#include "testsupport/temp_dir.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Never the user's own configuration folder.
    testsupport::TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests run in a freshly started process, not a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
