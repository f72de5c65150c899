#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace support {

namespace chan_detail {
// One lock and one condition for every channel of the process: a till moves a
// handful of messages a second, and a single lock makes waiting on several
// channels at once (Select) simple and free of lost wake-ups.
std::mutex& Lock();
std::condition_variable& Cond();
}  // namespace chan_detail

// A Go-style channel. Capacity 0: a send completes only when a receiver takes the
// value. Capacity n > 0: up to n values wait in the buffer.
template <class T>
class Chan {
public:
    explicit Chan(size_t capacity = 0) : capacity_(capacity) {}
    Chan(const Chan&) = delete;
    Chan& operator=(const Chan&) = delete;

    // Blocks until the value is taken (capacity 0) or buffered. Gives false when
    // the channel is closed.
    bool Send(T value) {
        std::unique_lock lk(chan_detail::Lock());
        if (closed_) {
            return false;
        }
        if (capacity_ > 0) {
            chan_detail::Cond().wait(lk, [&] { return closed_ || buffer_.size() < capacity_; });
            if (closed_) {
                return false;
            }
            buffer_.push_back(std::move(value));
            chan_detail::Cond().notify_all();
            return true;
        }
        auto slot = std::make_shared<Pending>(Pending{std::move(value), false});
        pending_.push_back(slot);
        chan_detail::Cond().notify_all();
        chan_detail::Cond().wait(lk, [&] { return slot->taken || closed_; });
        if (!slot->taken) {
            std::erase(pending_, slot);
            return false;
        }
        return true;
    }

    // Sends without waiting: succeeds when there is room in the buffer or, for
    // capacity 0, when a receiver is waiting right now.
    bool TrySend(T value) {
        std::lock_guard lk(chan_detail::Lock());
        if (closed_) {
            return false;
        }
        if (capacity_ > 0) {
            if (buffer_.size() >= capacity_) {
                return false;
            }
            buffer_.push_back(std::move(value));
        } else {
            if (waiting_receivers_ <= pending_.size()) {
                return false;
            }
            // A receiver is blocked: hand the value over; it is taken at its next check.
            pending_.push_back(std::make_shared<Pending>(Pending{std::move(value), false}));
        }
        chan_detail::Cond().notify_all();
        return true;
    }

    // Blocks until a value arrives; nothing once the channel is closed and empty.
    std::optional<T> Recv() {
        std::unique_lock lk(chan_detail::Lock());
        ++waiting_receivers_;
        chan_detail::Cond().notify_all();
        chan_detail::Cond().wait(lk, [&] { return ReadyLocked(); });
        --waiting_receivers_;
        return TakeLocked();
    }

    // Like Recv, but gives nothing when no value came within the time-out.
    std::optional<T> RecvFor(std::chrono::milliseconds timeout) {
        std::unique_lock lk(chan_detail::Lock());
        ++waiting_receivers_;
        chan_detail::Cond().notify_all();
        chan_detail::Cond().wait_for(lk, timeout, [&] { return ReadyLocked(); });
        --waiting_receivers_;
        return TakeLocked();
    }

    // Takes a value when one is ready, without waiting.
    std::optional<T> TryRecv() {
        std::lock_guard lk(chan_detail::Lock());
        return TakeLocked();
    }

    void Close() {
        std::lock_guard lk(chan_detail::Lock());
        closed_ = true;
        chan_detail::Cond().notify_all();
    }

    bool Closed() const {
        std::lock_guard lk(chan_detail::Lock());
        return closed_;
    }

    size_t Capacity() const { return capacity_; }

    // Used by Select, with the shared lock held.
    bool ReadyLocked() const { return !buffer_.empty() || !pending_.empty() || closed_; }
    void AddWaiterLocked(int delta) {
        waiting_receivers_ = static_cast<size_t>(static_cast<long>(waiting_receivers_) + delta);
    }
    std::optional<T> TakeLocked() {
        if (!buffer_.empty()) {
            T v = std::move(buffer_.front());
            buffer_.pop_front();
            chan_detail::Cond().notify_all();
            return v;
        }
        if (!pending_.empty()) {
            auto slot = pending_.front();
            pending_.pop_front();
            slot->taken = true;
            chan_detail::Cond().notify_all();
            return std::move(slot->value);
        }
        return std::nullopt;
    }

private:
    struct Pending {
        T value;
        bool taken;
    };
    size_t capacity_;
    std::deque<T> buffer_;
    std::deque<std::shared_ptr<Pending>> pending_;
    size_t waiting_receivers_ = 0;
    bool closed_ = false;
};

// Waits on several channels at once and runs the handler of the first one that
// delivers; a closed channel delivers nothing (std::nullopt) to its handler.
//   Select sel;
//   sel.Recv(a, [](std::optional<int> v) { ... });
//   sel.Recv(b, [](std::optional<std::string> v) { ... });
//   sel.Wait();                          // or sel.WaitFor(100ms)
class Select {
public:
    template <class T, class F>
    Select& Recv(Chan<T>& ch, F handler) {
        cases_.push_back(Case{[&ch] { return ch.ReadyLocked(); }, [&ch](int d) { ch.AddWaiterLocked(d); },
                              [&ch, handler = std::move(handler)]() mutable -> std::function<void()> {
                                  std::optional<T> v = ch.TakeLocked();
                                  return [v = std::move(v), &handler]() mutable { handler(std::move(v)); };
                              }});
        return *this;
    }

    // Blocks until one case is ready and runs its handler; gives its index.
    size_t Wait() { return *Run(std::nullopt); }
    // Gives nothing when no case was ready within the time-out.
    std::optional<size_t> WaitFor(std::chrono::milliseconds timeout) { return Run(timeout); }

private:
    struct Case {
        std::function<bool()> ready;
        std::function<void(int)> waiter;
        std::function<std::function<void()>()> take;
    };
    std::optional<size_t> Run(std::optional<std::chrono::milliseconds> timeout);
    std::vector<Case> cases_;
};

}  // namespace support
