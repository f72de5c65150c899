#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A helper program started by a test, its standard output read through a pipe.
// A process still running when the object goes is killed by its id.
class Process {
public:
    struct Options {
        std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment
        std::filesystem::path cwd;                             // empty: this process's working folder
    };

    // Starts path with the given arguments (argv[0] is path). Throws on failure.
    Process(const std::filesystem::path& path, const std::vector<std::string>& args, const Options& options);
    Process(const std::filesystem::path& path, const std::vector<std::string>& args) : Process(path, args, Options{}) {}
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of its standard output, without the line feed; nothing when
    // none came within the time-out or the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Its exit code once it has ended (128 + signal when a signal ended it);
    // nothing when it still runs after the time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // True while it runs.
    bool Running();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

}  // namespace testsupport
