#include "screens/natif/upload.h"

#include <cstdlib>

#include "core/metier/errors.h"
#include "core/metier/state.h"
#include "core/metier/synchro.h"

namespace natif {

UploadTask::~UploadTask() {
    Stop();
}

void UploadTask::Start(std::chrono::milliseconds period) {
    task_ = std::thread([this, period] { Loop(period); });
}

void UploadTask::Stop() {
    if (task_.joinable()) {
        stop_.TrySend(true);
        task_.join();
    }
}

void UploadTask::Pass() {
    auto store = metier::GetStore();
    if (!store->CheckConnect()) {
        metier::SetSyncError(metier::ErrAPI);
        return;
    }
    if (!metier::IsSyncable()) {
        return;  // nobody logged in: the sync error keeps its value
    }
    // The last pass's error stays readable until this pass ends.
    metier::SetSyncError(metier::SynchronizeVente());
}

void UploadTask::Loop(std::chrono::milliseconds period) {
    for (;;) {
        Pass();
        bool stopped = false;
        support::Select sel;
        sel.Recv(metier::SyncNowChan(), [](std::optional<metier::SyncSignal>) {});
        sel.Recv(stop_, [&](std::optional<bool>) { stopped = true; });
        sel.WaitFor(period);
        if (stopped) {
            return;
        }
    }
}

std::chrono::milliseconds UploadPeriod() {
    // CAISSE_UPLOAD_PERIOD_MS shortens the period for the tests that run the
    // program: the uploads then catch up within a test's patience.
    if (const char* p = std::getenv("CAISSE_UPLOAD_PERIOD_MS")) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end != p && *end == '\0' && v > 0) {
            return std::chrono::milliseconds(v);
        }
    }
    return UploadTask::Period;
}

void StartUploadTask() {
    // Lives as long as the process; the shutdown does not wait for it.
    auto* task = new UploadTask();
    task->Start(UploadPeriod());
}

}  // namespace natif
