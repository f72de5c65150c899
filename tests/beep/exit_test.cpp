#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

extern char** environ;

namespace {

struct HelperRun {
    int status = -1;
    std::string stderrText;
};

// Runs the helper once with SDL on its dummy driver, its standard error kept.
HelperRun runHelper(const std::filesystem::path& errFile, bool warm) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        if (!kv.starts_with("SDL_AUDIODRIVER=") && !kv.starts_with("EXIT_HELPER_WARM=")) {
            env.push_back(kv);
        }
    }
    env.emplace_back("SDL_AUDIODRIVER=dummy");
    if (warm) {
        env.emplace_back("EXIT_HELPER_WARM=1");
    }
    std::vector<char*> envp;
    for (auto& kv : env) {
        envp.push_back(kv.data());
    }
    envp.push_back(nullptr);
    std::string prog = BEEP_EXIT_HELPER;
    char* argv[] = {prog.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    HelperRun r;
    const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        r.stderrText = "cannot start the helper";
        return r;
    }
    waitpid(pid, &r.status, 0);
    std::ifstream in(errFile);
    std::ostringstream s;
    s << in.rdbuf();
    r.stderrText = s.str();
    return r;
}

// A tone started just before the process ends must not touch anything the
// exit handlers already destroyed: every run ends with status 0, and nothing
// is reported on the standard error (the sanitizers report there).
TEST(ToneExitTest, ProcessEndingDuringAToneEndsCleanly) {
    testsupport::TempDir tmp;
    for (bool warm : {true, false}) {
        for (int i = 0; i < 10; ++i) {
            const HelperRun r = runHelper(tmp / "stderr.txt", warm);
            ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
                << "warm=" << warm << " run " << i << " status " << r.status << "\n"
                << r.stderrText;
            ASSERT_EQ(r.stderrText.find("Sanitizer"), std::string::npos) << r.stderrText;
        }
    }
}

}  // namespace
