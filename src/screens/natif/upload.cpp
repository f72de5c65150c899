#include "screens/natif/upload.h"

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
    metier::SetSyncError({});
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

void StartUploadTask() {
    // Lives as long as the process; the shutdown does not wait for it.
    auto* task = new UploadTask();
    task->Start();
}

}  // namespace natif
