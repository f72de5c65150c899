#include "support/chan.h"

namespace support {

namespace chan_detail {
// Never destroyed: tasks that live as long as the process may still wait on them
// while the exit handlers run, and destroying a condition variable with waiters
// blocks for ever.
std::mutex& Lock() {
    static auto* m = new std::mutex;
    return *m;
}
std::condition_variable& Cond() {
    static auto* c = new std::condition_variable;
    return *c;
}
}  // namespace chan_detail

std::optional<size_t> Select::Run(std::optional<std::chrono::milliseconds> timeout) {
    std::function<void()> fire;
    std::optional<size_t> chosen;
    {
        std::unique_lock lk(chan_detail::Lock());
        auto findReady = [&]() -> bool {
            for (size_t i = 0; i < cases_.size(); ++i) {
                if (cases_[i]->Ready()) {
                    chosen = i;
                    return true;
                }
            }
            return false;
        };
        bool handedOver = false;
        if (!findReady()) {
            chan_detail::Waiter w;
            for (size_t i = 0; i < cases_.size(); ++i) {
                cases_[i]->Enlist(&w, i);
            }
            auto done = [&] { return w.fired || findReady(); };
            if (timeout) {
                chan_detail::Cond().wait_for(lk, *timeout, done);
            } else {
                chan_detail::Cond().wait(lk, done);
            }
            for (auto& c : cases_) {
                c->Delist(&w);
            }
            if (w.fired) {
                chosen = w.index;
                handedOver = true;
            }
        }
        if (!chosen) {
            return std::nullopt;
        }
        fire = cases_[*chosen]->Take(handedOver);
    }
    fire();
    return chosen;
}

}  // namespace support
