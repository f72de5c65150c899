/*
 * Serialises basket edits with a mutex, a count of running reloads and a queue. Edits run under
 * the lock or join the queue, which RunHeld empties once the count is back to 0, then wakes the
 * readers waiting on open_.
 */
#include "core/metier/gate.h"

#include <utility>

namespace metier {

PanierGate PanierEdits;

namespace {
// Set while the calling thread runs an edit: an edit that makes another (a
// widget signal raised by the first) runs it at once instead of waiting on
// itself.
thread_local bool inEdit = false;

struct EditScope {
    EditScope() { inEdit = true; }
    ~EditScope() { inEdit = false; }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;
};
}  // namespace

void PanierGate::BeginReload() {
    std::lock_guard lk(mu_);
    ++reloads_;
}

void PanierGate::EndReload(const std::function<void()>& install) {
    {
        std::lock_guard lk(mu_);
        // install must not call Edit: inEdit is not set here, so Edit would try to lock mu_ a
        // second time.
        if (install) {
            install();
        }
        if (reloads_ > 0) {
            --reloads_;
        }
        if (reloads_ > 0) {
            return;
        }
    }
    RunHeld();
}

bool PanierGate::Edit(std::function<void()> edit) {
    if (inEdit) {
        edit();
        return true;
    }
    std::unique_lock lk(mu_);
    // A queue not yet empty also holds the edit back, or it would overtake older ones.
    if (reloads_ > 0 || !held_.empty()) {
        held_.push_back(std::move(edit));
        return false;
    }
    const EditScope scope;
    edit();
    return true;
}

bool PanierGate::Reloading() const {
    std::lock_guard lk(mu_);
    return reloads_ > 0;
}

void PanierGate::Read(const std::function<void()>& read) {
    std::unique_lock lk(mu_);
    open_.wait(lk, [this] { return reloads_ == 0 && held_.empty(); });
    read();
}

void PanierGate::RunHeld() {
    for (;;) {
        // Locked afresh for each edit, so a reload can begin between two; the rest then wait for
        // its end.
        std::unique_lock lk(mu_);
        if (reloads_ > 0) {
            return;
        }
        if (held_.empty()) {
            lk.unlock();
            open_.notify_all();
            return;
        }
        std::function<void()> edit = std::move(held_.front());
        held_.pop_front();
        const EditScope scope;
        edit();
    }
}

}  // namespace metier
