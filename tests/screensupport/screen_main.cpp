// The main of every screen test binary: Qt runs offscreen unless the caller
// chose a platform, the configuration folder is a fresh temporary one, and one
// QApplication lives for the whole run.
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>

#include "screensupport/wait.h"
#include "testsupport/temp_dir.h"

namespace {

QtMessageHandler standardHandler = nullptr;

// Drops the offscreen platform's notes about window-manager features it lacks.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    if (standardHandler != nullptr) {
        standardHandler(type, context, message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    standardHandler = qInstallMessageHandler(QuietHandler);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testsupport::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    int rc = RUN_ALL_TESTS();
    screensupport::ProcessEvents();
    return rc;
}
