#include "screens/widgets/gui.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ecran::widgets {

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
    return QMetaObject::invokeMethod(
        app, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

}  // namespace ecran::widgets
