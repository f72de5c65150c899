/*
 * Swaps the configuration folder around a test and waits on conditions while Qt's events keep
 * running.
 */
#include "fixture.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QThread>

namespace natiftest {

ConfigHome::ConfigHome() {
    // Remembers whether the variable existed, so the destructor can tell an empty value from an
    // unset one.
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) {
        hadXdg_ = true;
        oldXdg_ = x;
    }
    std::filesystem::create_directories(tmp_ / "conf");
    ::setenv("XDG_CONFIG_HOME", (tmp_ / "conf").c_str(), 1);
}

ConfigHome::~ConfigHome() {
    if (hadXdg_) {
        ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition comes before the deadline, so one that already holds succeeds even with a zero
    // time-out.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QThread::msleep(5);
    }
    return true;
}

}  // namespace natiftest
