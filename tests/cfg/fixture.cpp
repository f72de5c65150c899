/*
 * Redirects the configuration environment and the umask for the length of a test, then puts back
 * what was there, and offers small file helpers for checking results.
 */
#include "fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace cfgtest {

void CfgTest::SetUp() {
    // The flag keeps an unset variable apart from one set to nothing, so TearDown can unset or
    // restore it exactly.
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) {
        hadXdg_ = true;
        oldXdg_ = x;
    }
    if (const char* h = std::getenv("HOME")) {
        hadHome_ = true;
        oldHome_ = h;
    }
    ::setenv("XDG_CONFIG_HOME", (tmp_ / "conf").c_str(), 1);
    ::setenv("HOME", (tmp_ / "home").c_str(), 1);
    oldMask_ = ::umask(022);
    log_.emplace();
}

void CfgTest::TearDown() {
    log_.reset();
    ::umask(oldMask_);
    if (hadXdg_) {
        ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    if (hadHome_) {
        ::setenv("HOME", oldHome_.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

// A file that cannot be opened reads as empty text.
std::string CfgTest::Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void CfgTest::Write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// 0 also stands for a path that does not exist; otherwise the permission bits with the set-id and
// sticky bits.
unsigned CfgTest::Mode(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 07777;
}

std::vector<std::string> CfgTest::LogLines() const {
    return log_->Raw();
}

}  // namespace cfgtest
