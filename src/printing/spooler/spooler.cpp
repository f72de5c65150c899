/*
 * Provides the CUPS spooler shared by the process and the request time-out, held in an atomic so
 * threads can read and change it without a lock.
 */
#include "printing/spooler/spooler.h"

#include <atomic>

#include "printing/spooler/spooler_cups.h"

namespace spooler {

namespace {
std::atomic<int64_t> requestTimeoutMs{5000};
}  // namespace

std::shared_ptr<Spooler> SystemSpooler() {
    static const std::shared_ptr<Spooler> system = NewCupsSpooler();
    return system;
}

void SetRequestTimeout(std::chrono::milliseconds timeout) {
    // Zero or a negative time-out becomes 1 ms.
    requestTimeoutMs.store(timeout.count() > 0 ? timeout.count() : 1);
}

std::chrono::milliseconds RequestTimeout() {
    return std::chrono::milliseconds(requestTimeoutMs.load());
}

}  // namespace spooler
