#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "testsupport/memory_store.h"

namespace testsupport {

// The in-memory store whose reads of a sale's stored lines can be held open:
// once Hold is called, each GetVentesD reads the lines, then waits until
// Release before it gives them, so that a test can act while a basket reload
// sits between its read and the use of what it read.
class HeldStore : public MemoryStore {
public:
    // The next reads of stored lines wait for Release.
    void Hold();
    // Whether a read is waiting now.
    bool Holding() const;
    // Lets every waiting read go on; later reads no longer wait.
    void Release();
    // Each later read of stored lines takes this long after reading, as a read of
    // a file on disk would (0 for none).
    void SetReadLatency(std::chrono::microseconds latency);

    support::Result<std::vector<metier::VenteD>> GetVentesD(int64_t venteID) override;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool hold_ = false;
    int waiting_ = 0;
    std::chrono::microseconds latency_{0};
};

}  // namespace testsupport
