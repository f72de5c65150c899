/*
 * Delays the delivery of stored lines by a latency, then by a hold.
 */
#include "testsupport/held_store.h"

#include <thread>

namespace testsupport {

void HeldStore::Hold() {
    std::lock_guard lk(mu_);
    hold_ = true;
}

bool HeldStore::Holding() const {
    std::lock_guard lk(mu_);
    return waiting_ > 0;
}

void HeldStore::Release() {
    std::lock_guard lk(mu_);
    hold_ = false;
    cv_.notify_all();
}

void HeldStore::SetReadLatency(std::chrono::microseconds latency) {
    std::lock_guard lk(mu_);
    latency_ = latency;
}

support::Result<std::vector<metier::VenteD>> HeldStore::GetVentesD(int64_t venteID) {
    auto lines = MemoryStore::GetVentesD(venteID);
    // Taken after the base read has returned, so the base store's own mutex is free while this one
    // waits.
    std::unique_lock lk(mu_);
    if (latency_.count() > 0) {
        const auto latency = latency_;
        // Unlocked during the sleep, so other threads can still call Hold, Holding and Release.
        lk.unlock();
        std::this_thread::sleep_for(latency);
        lk.lock();
    }
    if (hold_) {
        ++waiting_;
        cv_.wait(lk, [this] { return !hold_; });
        --waiting_;
    }
    return lines;
}

}  // namespace testsupport
