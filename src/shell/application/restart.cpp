/*
 * Replaces the running program with a new process. RestartCaisse resolves the executable, chooses
 * the file to start, rebuilds the argument list from /proc and spawns the child with clean
 * streams, descriptors and signals. This process exits only after the spawn has succeeded; each
 * earlier failure returns an error and leaves it running.
 */
#include "shell/application/restart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "support/files.h"

extern char** environ;

namespace application {

namespace {

// This process's arguments, without the program path.
support::Result<std::vector<std::string>> OwnArguments() {
    auto raw = support::files::ReadFile("/proc/self/cmdline");
    if (!raw) {
        return support::Fail(raw.error());
    }
    std::vector<std::string> args;
    std::string_view rest = *raw;
    while (!rest.empty()) {
        // Each argument ends with a NUL byte: "prog\0-debug\0" gives "prog" and "-debug", and the
        // first is then erased. An empty argument between two NULs is kept.
        const size_t end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    if (!args.empty()) {
        args.erase(args.begin());
    }
    return args;
}

// Owns the spawn settings for the time of one call.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

support::Error RestartCaisse(const std::filesystem::path& self) {
    char resolved[PATH_MAX];
    // The link must be resolved before parent_path is taken, or the preferred file would be looked
    // for in /proc/self.
    if (::realpath(self.c_str(), resolved) == nullptr) {
        return support::files::ErrnoError("realpath", self, errno);
    }
    std::filesystem::path exe = resolved;
    const std::filesystem::path preferred = exe.parent_path() / RestartExeName;
    std::error_code ec;
    // With the error code overload a failed check does not throw; it counts as absent and the
    // running executable is used.
    if (std::filesystem::exists(preferred, ec)) {
        exe = preferred;
    }

    auto args = OwnArguments();
    if (!args) {
        return args.error();
    }
    const std::string exeText = exe.string();
    // These pointers borrow from exeText and args, so both must stay alive and unchanged until the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exeText.c_str()));
    for (auto& a : *args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    // Standard streams on the null device; every other descriptor stays behind
    // (the instance guard's listener above all, which the new process must claim).
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // Signals as a fresh program expects them, whatever this thread blocks or ignores.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    // Without these flags the signal mask and default set stored above would be ignored.
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, exeText.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    // posix_spawn returns the error number itself, so rc is reported and not errno.
    if (rc != 0) {
        return support::files::ErrnoError("fork/exec", exe, rc);
    }
    // _exit skips the flushing of stdio buffers, so pending output is written here; exit handlers
    // and static destructors do not run.
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace application
