// Started by a restart in place of the till: writes what it was started with to
// the file named by CAISSE_RESTART_RECORD, then exits.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Turns what a process inherits at its start into key=value lines that a test can compare:
// arguments, folder, descriptors and signal state. Target resolves one descriptor through /proc
// and reads "closed" when that fails, while OpenDescriptors lists the numbers in use. main takes
// that list first, then writes under a temporary name.
std::string Target(int fd) {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? std::string("closed") : p.string();
}

std::string OpenDescriptors() {
    std::string out;
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) {
        return "?";
    }
    std::vector<int> fds;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(e->d_name);
        // Reading the folder itself takes a descriptor, which was not inherited and is left out.
        if (fd != ::dirfd(d)) {
            fds.push_back(fd);
        }
    }
    ::closedir(d);
    // Sorted as numbers, because the folder has no promised order and as text 10 would come before
    // 2.
    std::sort(fds.begin(), fds.end());
    for (int fd : fds) {
        out += (out.empty() ? "" : ",") + std::to_string(fd);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const char* record = std::getenv("CAISSE_RESTART_RECORD");
    if (record == nullptr) {
        return 2;
    }
    const std::string fds = OpenDescriptors();  // before the record file is opened
    const std::string tmp = std::string(record) + ".tmp";
    {
        std::ofstream out(tmp);
        out << "argv0=" << argv[0] << "\n";
        for (int i = 1; i < argc; ++i) {
            out << "arg=" << argv[i] << "\n";
        }
        out << "cwd=" << std::filesystem::current_path().string() << "\n";
        for (int fd = 0; fd < 3; ++fd) {
            out << "fd" << fd << "=" << Target(fd) << "\n";
        }
        out << "fds=" << fds << "\n";
        sigset_t blocked;
        // With a null new set the call changes nothing and only reads the current mask.
        sigprocmask(SIG_BLOCK, nullptr, &blocked);
        out << "sigterm=" << (sigismember(&blocked, SIGTERM) ? "blocked" : "open") << "\n";
        struct sigaction sa {};
        sigaction(SIGINT, nullptr, &sa);
        out << "sigint=" << (sa.sa_handler == SIG_IGN ? "ignored" : "default") << "\n";
    }
    // The stream was closed by the end of the block above, so a reader waiting for the final name
    // finds a full record.
    std::filesystem::rename(tmp, record);
    return 0;
}
