#include "support/chan.h"

namespace support {

namespace chan_detail {
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::condition_variable& Cond() {
    static std::condition_variable c;
    return c;
}
}  // namespace chan_detail

std::optional<size_t> Select::Run(std::optional<std::chrono::milliseconds> timeout) {
    std::function<void()> fire;
    std::optional<size_t> chosen;
    {
        std::unique_lock lk(chan_detail::Lock());
        auto findReady = [&]() -> bool {
            for (size_t i = 0; i < cases_.size(); ++i) {
                if (cases_[i].ready()) {
                    chosen = i;
                    return true;
                }
            }
            return false;
        };
        if (!findReady()) {
            for (auto& c : cases_) {
                c.waiter(+1);
            }
            chan_detail::Cond().notify_all();
            if (timeout) {
                chan_detail::Cond().wait_for(lk, *timeout, findReady);
            } else {
                chan_detail::Cond().wait(lk, findReady);
            }
            for (auto& c : cases_) {
                c.waiter(-1);
            }
        }
        if (!chosen) {
            return std::nullopt;
        }
        fire = cases_[*chosen].take();
    }
    fire();
    return chosen;
}

}  // namespace support
