/*
 * Starts a child with posix_spawn, its standard output tied to a pipe, and follows it through two
 * independent paths. ReadLine cuts lines out of a buffer filled from the pipe, and Wait collects
 * the exit status. Once status_ is set the child has been reaped and its pid must not be signalled
 * again; the destructor goes by that.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

Process::Process(const std::filesystem::path& path, const std::vector<std::string>& args, const Options& options) {
    int pipefd[2];
    // Close-on-exec keeps the pipe's own descriptors out of started programs; the copy made on
    // descriptor 1 loses the flag and survives. A stray write end in another child would keep
    // ReadLine from seeing the end of the output.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    for (const auto& [name, value] : options.env) {
        // The old entry goes first, so each name given stands once and its last value wins: A=1
        // then A=2 leaves A=2. Matching with the equals sign keeps PATH from removing PATHS.
        std::erase_if(env, [&](const std::string& s) { return s.starts_with(name + "="); });
        env.push_back(name + "=" + value);
    }
    std::vector<std::string> argStore{path.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of argStore, which must stay unchanged until the spawn;
    // the same holds for env and envp.
    for (auto& a : argStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    if (!options.cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    }
    // The child starts with no signal blocked and the stop signals at their
    // default action, whatever the caller blocked to wait for them itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = ::posix_spawn(&pid_, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    // posix_spawn returns its error number, so rc is used and not errno. The read end is closed
    // here because no destructor runs after the throw.
    if (rc != 0) {
        ::close(pipefd[0]);
        throw std::runtime_error("posix_spawn " + path.string() + ": " + std::strerror(rc));
    }
    out_ = pipefd[0];
}

Process::~Process() {
    // Without a status the child has not been reaped, so pid_ cannot belong to another process
    // yet. The wait after the kill leaves no zombie.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    ::close(out_);
}

std::optional<std::string> Process::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered lines come first, even with a time-out of 0. From "a\nb\nc", two calls give a
        // and b, and c stays until its line feed arrives.
        if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd p{out_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return std::nullopt;
        }
        char buf[512];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) {
            return std::nullopt;
        }
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int st = 0;
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        // Tested after waitpid, so a time-out of 0 still looks once, which is what Running()
        // needs.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

bool Process::Running() {
    return !Wait(std::chrono::milliseconds(0)).has_value();
}

}  // namespace testsupport
