#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fd.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

// A TCP listener on a free loopback port that keeps what each connection sent.
class ByteSink {
public:
    ByteSink();
    ~ByteSink();
    int port() const { return port_; }
    // The data of the connections that ended, waiting until there are count of
    // them or the deadline passes.
    std::vector<std::string> WaitFor(size_t count, std::chrono::milliseconds deadline);
    std::vector<std::string> Received();

private:
    void Serve();
    support::Fd listener_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> done_;
    bool stop_ = false;
};

// A CUPS server of the test's own: its configuration, spool and logs in a
// temporary folder (or one of the caller's), listening on a free loopback port.
// Its queues, unless the options name others:
//   kQueue          raw: each job's bytes go unchanged to socket://127.0.0.1:<sink port>;
//   kPageQueue      raw, to the page sink (PDF pages arrive as they were sent);
//   kPageQueue600   a page printer whose driver says 600 dots per inch and A4
//                   with 12-point (4.23 mm) margins; PDF passes to the page sink
//                   unchanged;
//   kRefusingQueue  does not take jobs (as after cupsreject).
// The process's CUPS client is pointed at it. Never touches the machine's
// print system.
class PrivateCups {
public:
    static constexpr const char* kQueue = "recu";
    static constexpr const char* kPageQueue = "a4";
    static constexpr const char* kPageQueue600 = "a4-600dpi";
    static constexpr const char* kRefusingQueue = "refus";

    // One queue: each job goes unchanged to socket://127.0.0.1:<sinkPort>,
    // through the driver description ppd when one is given.
    struct Queue {
        std::string name;
        int sinkPort = 0;
        std::string info;
        bool accepting = true;
        std::string ppd;
    };
    struct Options {
        std::vector<Queue> queues;
        // Where the configuration, spool and logs live; empty: a temporary
        // folder removed with the server.
        std::filesystem::path folder;
    };

    // The four queues above; the page queues write to pageSinkPort, or to
    // sinkPort when it is 0.
    explicit PrivateCups(int sinkPort, int pageSinkPort = 0);
    // Only the queues of the options.
    explicit PrivateCups(const Options& options);
    ~PrivateCups();

    // Stops taking jobs on the queue (a job asked for is refused), and takes them again.
    void Reject(const std::string& queue = kQueue);
    void Accept(const std::string& queue = kQueue);
    // Freezes the server (requests to it wait without an answer), and lets it go on.
    void Pause();
    void Resume();
    // Ends the server as an administrator would (SIGTERM), or at once (SIGKILL);
    // either waits until the process is gone.
    void Stop();
    void Kill();
    // Starts the server again on the same port with the same queues; empty when
    // it came up, else what went wrong (also kept in startError()).
    std::string Start();

    // Empty when the server came up and lists the queue, else what went wrong.
    const std::string& startError() const { return startError_; }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string ErrorLog() const;

private:
    void Command(const char* program, const std::string& queue);

    std::optional<testsupport::TempDir> tmp_;
    std::filesystem::path root_;
    std::string lastQueue_;
    int port_ = 0;
    std::unique_ptr<testsupport::Process> cupsd_;
    std::string startError_;
};

}  // namespace testsupport
