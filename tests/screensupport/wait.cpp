/*
 * Pumps the Qt event loop by hand for tests that run without exec(), either once or until a
 * condition holds.
 */
#include "screensupport/wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace screensupport {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside a running event loop processEvents() leaves deleteLater() objects alive, so
        // their deletion is delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // Lets timers and other threads make progress between checks.
        QThread::msleep(2);
    }
}

void ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace screensupport
