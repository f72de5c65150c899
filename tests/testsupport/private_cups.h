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
// temporary folder, listening on a free loopback port, with one raw queue that
// sends each job to socket://127.0.0.1:<sink port>. The process's CUPS client
// is pointed at it. Never touches the machine's print system.
class PrivateCups {
public:
    static constexpr const char* kQueue = "recu";

    // A raw queue: each job goes unchanged to socket://127.0.0.1:<sinkPort>.
    struct Queue {
        std::string name;
        int sinkPort = 0;
        std::string info;
    };
    struct Options {
        std::vector<Queue> queues;
        // Where the configuration, spool and logs live; empty: a temporary
        // folder removed with the server.
        std::filesystem::path folder;
    };

    explicit PrivateCups(int sinkPort);
    explicit PrivateCups(const Options& options);
    ~PrivateCups();

    // Stops taking jobs (a job asked for is refused), and takes them again.
    void Reject();
    void Accept();
    // Freezes the server (requests to it wait without an answer), and lets it go on.
    void Pause();
    void Resume();

    // Empty when the server came up and lists the queue, else what went wrong.
    const std::string& startError() const { return startError_; }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string ErrorLog() const;

private:
    void Command(const char* program);

    std::optional<testsupport::TempDir> tmp_;
    std::filesystem::path root_;
    std::string firstQueue_;
    int port_ = 0;
    std::unique_ptr<testsupport::Process> cupsd_;
    std::string startError_;
};

}  // namespace testsupport
