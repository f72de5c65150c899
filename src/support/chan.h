#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace support {

namespace chan_detail {
// One lock and one condition for every channel of the process: a till moves a
// handful of messages a second, and a single lock makes waiting on several
// channels at once (Select) simple and free of lost wake-ups.
std::mutex& Lock();
std::condition_variable& Cond();

// One blocked receive: a Recv, or a whole Select, which enlists the same waiter
// on each of its channels. A value handed to a waiter sets `fired`, so a second
// sender (on this or another channel of the Select) finds it taken and looks
// further; exactly one value reaches each waiter.
struct Waiter {
    bool fired = false;
    size_t index = 0;  // the Select case that received
};
}  // namespace chan_detail

// How a receive with a time-out ended.
enum class RecvStatus { Value, Closed, TimedOut };

// The answer of RecvFor: a value, or why there is none. Reads like an optional.
template <class T>
struct Received {
    RecvStatus status = RecvStatus::TimedOut;
    std::optional<T> value;

    bool has_value() const { return value.has_value(); }
    explicit operator bool() const { return value.has_value(); }
    T& operator*() { return *value; }
    const T& operator*() const { return *value; }
    T* operator->() { return &*value; }
    const T* operator->() const { return &*value; }
    bool closed() const { return status == RecvStatus::Closed; }
    bool timedOut() const { return status == RecvStatus::TimedOut; }
    operator std::optional<T>() const& { return value; }
    operator std::optional<T>() && { return std::move(value); }
    // Compares the value only, as an optional would be compared.
    friend bool operator==(const Received& r, const std::optional<T>& v) { return r.value == v; }
};

template <class T>
bool operator==(const Received<T>& r, std::nullopt_t) {
    return !r.value;
}
template <class T, class U>
bool operator==(const Received<T>& r, const U& v) {
    return r.value && *r.value == v;
}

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
        if (HandOffLocked(value)) {
            return true;
        }
        auto slot = std::make_shared<Sender>(Sender{std::move(value), false});
        senders_.push_back(slot);
        chan_detail::Cond().notify_all();
        chan_detail::Cond().wait(lk, [&] { return slot->taken || closed_; });
        if (!slot->taken) {
            std::erase(senders_, slot);
            return false;
        }
        return true;
    }

    // Sends without waiting: succeeds when there is room in the buffer or, for
    // capacity 0, when a receiver is waiting right now and has not been given a
    // value yet; the value is then in that receiver's hands.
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
            chan_detail::Cond().notify_all();
            return true;
        }
        return HandOffLocked(value);
    }

    // Blocks until a value arrives; nothing once the channel is closed and empty.
    std::optional<T> Recv() { return Receive(std::nullopt).value; }

    // Like Recv, for at most the time-out; the answer tells a value, a closed and
    // empty channel and a time-out apart.
    Received<T> RecvFor(std::chrono::milliseconds timeout) { return Receive(timeout); }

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

    // Receivers blocked on this channel that have not been given a value yet, and
    // senders blocked on it; for tests that must wait until a task is parked here.
    size_t WaitingReceivers() const {
        std::lock_guard lk(chan_detail::Lock());
        return static_cast<size_t>(
            std::ranges::count_if(receivers_, [](const Receiver& r) { return !r.waiter->fired; }));
    }
    size_t WaitingSenders() const {
        std::lock_guard lk(chan_detail::Lock());
        return senders_.size();
    }

    // Used by Select, with the shared lock held.
    bool ReadyLocked() const { return !buffer_.empty() || !senders_.empty() || closed_; }
    void EnlistLocked(chan_detail::Waiter* w, size_t index, std::optional<T>* slot) {
        receivers_.push_back(Receiver{w, index, slot});
    }
    void DelistLocked(const chan_detail::Waiter* w) {
        std::erase_if(receivers_, [w](const Receiver& r) { return r.waiter == w; });
    }
    std::optional<T> TakeLocked() {
        if (!buffer_.empty()) {
            T v = std::move(buffer_.front());
            buffer_.pop_front();
            chan_detail::Cond().notify_all();
            return v;
        }
        if (!senders_.empty()) {
            auto slot = senders_.front();
            senders_.pop_front();
            slot->taken = true;
            chan_detail::Cond().notify_all();
            return std::move(slot->value);
        }
        return std::nullopt;
    }

private:
    struct Sender {
        T value;
        bool taken;
    };
    struct Receiver {
        chan_detail::Waiter* waiter;
        size_t index;
        std::optional<T>* slot;
    };

    // Gives the value to the first blocked receiver that has none yet.
    bool HandOffLocked(T& value) {
        for (auto& r : receivers_) {
            if (!r.waiter->fired) {
                *r.slot = std::move(value);
                r.waiter->fired = true;
                r.waiter->index = r.index;
                chan_detail::Cond().notify_all();
                return true;
            }
        }
        return false;
    }

    Received<T> Receive(std::optional<std::chrono::milliseconds> timeout) {
        std::unique_lock lk(chan_detail::Lock());
        if (auto v = TakeLocked()) {
            return {RecvStatus::Value, std::move(v)};
        }
        if (closed_) {
            return {RecvStatus::Closed, std::nullopt};
        }
        chan_detail::Waiter w;
        std::optional<T> slot;
        EnlistLocked(&w, 0, &slot);
        auto done = [&] { return w.fired || ReadyLocked(); };
        if (timeout) {
            chan_detail::Cond().wait_for(lk, *timeout, done);
        } else {
            chan_detail::Cond().wait(lk, done);
        }
        DelistLocked(&w);
        if (w.fired) {
            return {RecvStatus::Value, std::move(slot)};
        }
        if (auto v = TakeLocked()) {
            return {RecvStatus::Value, std::move(v)};
        }
        return {closed_ ? RecvStatus::Closed : RecvStatus::TimedOut, std::nullopt};
    }

    size_t capacity_;
    std::deque<T> buffer_;
    std::deque<std::shared_ptr<Sender>> senders_;  // blocked senders of an unbuffered channel
    std::vector<Receiver> receivers_;              // blocked receivers, oldest first
    bool closed_ = false;
};

// Waits on several channels at once and runs the handler of the first one that
// delivers; a closed channel delivers nothing (std::nullopt) to its handler.
// A Select takes at most one value per wait: while it waits it is one receiver,
// however many channels it watches.
//   Select sel;
//   sel.Recv(a, [](std::optional<int> v) { ... });
//   sel.Recv(b, [](std::optional<std::string> v) { ... });
//   sel.Wait();                          // or sel.WaitFor(100ms)
class Select {
public:
    template <class T, class F>
    Select& Recv(Chan<T>& ch, F handler) {
        cases_.push_back(std::make_unique<Case<T, F>>(ch, std::move(handler)));
        return *this;
    }

    // Blocks until one case is ready and runs its handler; gives its index.
    size_t Wait() { return *Run(std::nullopt); }
    // Gives nothing when no case was ready within the time-out.
    std::optional<size_t> WaitFor(std::chrono::milliseconds timeout) { return Run(timeout); }

private:
    struct CaseBase {
        virtual ~CaseBase() = default;
        virtual bool Ready() const = 0;
        virtual void Enlist(chan_detail::Waiter* w, size_t index) = 0;
        virtual void Delist(const chan_detail::Waiter* w) = 0;
        // Takes the value from the channel (or the one handed over) and gives the
        // call of the handler, to run once the lock is released.
        virtual std::function<void()> Take(bool handedOver) = 0;
    };

    template <class T, class F>
    struct Case final : CaseBase {
        Case(Chan<T>& c, F h) : ch(c), handler(std::move(h)) {}
        bool Ready() const override { return ch.ReadyLocked(); }
        void Enlist(chan_detail::Waiter* w, size_t index) override {
            slot.reset();
            ch.EnlistLocked(w, index, &slot);
        }
        void Delist(const chan_detail::Waiter* w) override { ch.DelistLocked(w); }
        std::function<void()> Take(bool handedOver) override {
            std::optional<T> v = handedOver ? std::move(slot) : ch.TakeLocked();
            slot.reset();
            return [this, v = std::move(v)]() mutable { handler(std::move(v)); };
        }
        Chan<T>& ch;
        F handler;
        std::optional<T> slot;
    };

    std::optional<size_t> Run(std::optional<std::chrono::milliseconds> timeout);
    std::vector<std::unique_ptr<CaseBase>> cases_;
};

}  // namespace support
