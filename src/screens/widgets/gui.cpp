#include "screens/widgets/gui.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ecran::widgets {

namespace {

// The work posted to the GUI thread, handed over under a lock of our own: the
// queued call carries only the work's number. Qt's event queue orders the call
// after the post, but under Qt's own locks, which ThreadSanitizer (Qt not being
// built with it) does not see; this lock makes the hand-off of the work and of
// what it captured visible to it.
std::mutex handoffMu;
std::map<uint64_t, std::function<void()>> handoff;
uint64_t nextWork = 0;

std::function<void()> TakeWork(uint64_t id) {
    std::lock_guard lk(handoffMu);
    auto it = handoff.find(id);
    if (it == handoff.end()) {
        return {};
    }
    std::function<void()> work = std::move(it->second);
    handoff.erase(it);
    return work;
}

}  // namespace

bool IsGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool RunOnGui(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    if (!work) {
        return true;
    }
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    uint64_t id = 0;
    {
        std::lock_guard lk(handoffMu);
        id = nextWork++;
        handoff.emplace(id, std::move(work));
    }
    const bool posted = QMetaObject::invokeMethod(
        app,
        [id] {
            if (std::function<void()> w = TakeWork(id)) {
                w();
            }
        },
        Qt::QueuedConnection);
    if (!posted) {
        TakeWork(id);  // never run: dropped with what it holds
    }
    return posted;
}

}  // namespace ecran::widgets
