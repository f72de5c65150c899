#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "support/chan.h"

namespace natif {

// The sales-upload task: one pass at once, then one each time a 30-second timer
// fires or the sale core's wake-up channel is signalled, whichever comes first.
class UploadTask {
public:
    static constexpr std::chrono::seconds Period{30};

    UploadTask() = default;
    UploadTask(const UploadTask&) = delete;
    UploadTask& operator=(const UploadTask&) = delete;
    // Stops the task and waits for its current pass to end.
    ~UploadTask();

    // Starts the task; period replaces the 30 seconds in tests.
    void Start(std::chrono::milliseconds period = Period);
    // Ends the task after its current pass.
    void Stop();

    // One pass: the connection check, then the upload when a user and a point of
    // sale are logged in; the result becomes the sale core's sync error.
    static void Pass();

private:
    void Loop(std::chrono::milliseconds period);

    support::Chan<bool> stop_{1};
    std::thread task_;
};

// The period of the process's upload task: 30 seconds, unless the environment
// variable CAISSE_UPLOAD_PERIOD_MS gives another (a test seam).
std::chrono::milliseconds UploadPeriod();

// Starts the process's upload task, which runs until the process ends.
void StartUploadTask();

}  // namespace natif
