#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The one owner of the current client's basket lines.
namespace metier {

// Keeps the edits of the current basket and its reloads apart. Every change of
// the lines (an added, removed or changed line, a reload's new lines) runs on
// the basket's own thread (the screen's), one at a time under the gate's lock.
// A reload prices the stored lines on another task without touching the basket:
// from BeginReload until its EndReload, edits are held back in order, and
// EndReload installs the reloaded lines, then runs the edits held back.
class PanierGate {
public:
    PanierGate() = default;
    PanierGate(const PanierGate&) = delete;
    PanierGate& operator=(const PanierGate&) = delete;

    // Any task but the basket's: from now on edits wait for the matching
    // EndReload. Returns once the edit running, if any, has ended, so that
    // the stored lines then read hold every edit made before.
    void BeginReload();
    // The basket's thread: runs install under the lock and ends one reload; once
    // no reload runs, runs the edits held back, in the order they came.
    void EndReload(const std::function<void()>& install);
    // The basket's thread: runs the edit now under the lock and gives true, or,
    // while a reload runs, keeps it for the reload's end and gives false.
    bool Edit(std::function<void()> edit);
    // Whether a reload runs.
    bool Reloading() const;
    // Any task but the basket's: waits until no reload runs and the edits held
    // back have run, then runs read under the lock (no edit runs meanwhile).
    void Read(const std::function<void()>& read);

private:
    // Runs the held edits while no reload runs.
    void RunHeld();

    mutable std::mutex mu_;
    std::condition_variable open_;
    int reloads_ = 0;
    std::deque<std::function<void()>> held_;
};

// The gate of the current client's basket.
extern PanierGate PanierEdits;

}  // namespace metier
