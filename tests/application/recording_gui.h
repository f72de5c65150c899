#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/application/caisse.h"
#include "shell/application/gui.h"

namespace application::testing {

// A Gui that records each call as a short text ("Login", "Basket(encaisse)",
// "AskQuitConfirm(message)") with the machine's state at the time of the call and
// the calling thread. Run blocks until Quit or EndRun.
class RecordingGui : public Gui {
public:
    struct Call {
        std::string what;
        State stateAtCall;  // empty when no machine is watched
        std::thread::id thread;
    };

    // Machine whose state is read at each call (same thread only).
    void Watch(const Caisse* machine) { machine_ = machine; }

    void AskQuitConfirm(std::function<void()> onConfirm, std::string message) override {
        std::lock_guard lk(mu_);
        confirm_ = std::move(onConfirm);
        RecordLocked("AskQuitConfirm(" + message + ")");
    }
    void Basket(const State& state) override {
        std::lock_guard lk(mu_);
        RecordLocked("Basket(" + state + ")");
    }
    void Client() override {
        std::lock_guard lk(mu_);
        RecordLocked("Client");
    }
    void Login() override {
        std::lock_guard lk(mu_);
        RecordLocked("Login");
    }
    void Quit() override {
        std::lock_guard lk(mu_);
        RecordLocked("Quit");
        ended_ = true;
    }
    void Run() override {
        std::unique_lock lk(mu_);
        runThread_ = std::this_thread::get_id();
        cv_.wait(lk, [&] { return ended_; });
    }

    // Makes Run return without Quit.
    void EndRun() {
        std::lock_guard lk(mu_);
        ended_ = true;
        cv_.notify_all();
    }

    std::vector<Call> Calls() {
        std::lock_guard lk(mu_);
        return calls_;
    }
    std::vector<std::string> What() {
        std::lock_guard lk(mu_);
        std::vector<std::string> out;
        for (const auto& c : calls_) {
            out.push_back(c.what);
        }
        return out;
    }
    void Clear() {
        std::lock_guard lk(mu_);
        calls_.clear();
        confirm_ = nullptr;
    }
    // Waits until at least n calls are recorded; false on time-out.
    bool WaitCalls(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, timeout, [&] { return calls_.size() >= n; });
    }
    std::function<void()> Confirm() {
        std::lock_guard lk(mu_);
        return confirm_;
    }
    std::thread::id RunThread() {
        std::lock_guard lk(mu_);
        return runThread_;
    }

private:
    void RecordLocked(std::string what) {
        calls_.push_back(Call{std::move(what), machine_ ? machine_->state() : State(), std::this_thread::get_id()});
        cv_.notify_all();
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
    std::function<void()> confirm_;
    const Caisse* machine_ = nullptr;
    bool ended_ = false;
    std::thread::id runThread_;
};

}  // namespace application::testing
