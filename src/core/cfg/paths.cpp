/*
 * Works out where the configuration and the default data folder lie, cleans and creates folders,
 * and owns the locks and write counter the module shares. Both default paths come from AppFolder,
 * which reads the environment at each call; when it gives no folder, they fall back to relative
 * names.
 */
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "core/cfg/config.h"
#include "core/cfg/internal.h"
#include "support/files.h"

namespace cfg {

namespace internal {

namespace {

// $XDG_CONFIG_HOME when it holds an absolute path, else $HOME/.config; empty
// when neither is usable.
std::filesystem::path UserConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".config";
    }
    return {};
}

}  // namespace

std::filesystem::path AppFolder() {
    const auto dir = UserConfigDir();
    // Without this test the join below would give a relative "Tolvinar" instead of the empty path
    // callers test for.
    if (dir.empty()) {
        return {};
    }
    return (dir / "Tolvinar").lexically_normal();
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) {
        return std::filesystem::path(name).lexically_normal().string();
    }
    std::string out = (std::filesystem::path(dir) / name).lexically_normal().string();
    // An empty name leaves a final slash: "/a" joined with "" gives "/a/", cut to "/a". The root
    // "/" stays.
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

support::Error MkdirAll(const std::filesystem::path& dir) {
    std::string p = dir.string();
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    if (p.empty()) {
        return support::files::ErrnoError("mkdir", p, ENOENT);
    }
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return {};
        }
        return support::files::ErrnoError("mkdir", p, ENOTDIR);
    }
    const std::filesystem::path parent = std::filesystem::path(p).parent_path();
    // Parents come first: for "/a/b/c" with only "/a" present, the calls go up to "/a", then
    // create "/a/b" and "/a/b/c".
    if (!parent.empty() && parent.string() != p) {
        if (auto err = MkdirAll(parent)) {
            return err;
        }
    }
    if (::mkdir(p.c_str(), kPrivateFolderMode) != 0) {
        // Saved before the second stat can overwrite it. A folder created meanwhile by another
        // process counts as success.
        const int e = errno;
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return {};
        }
        return support::files::ErrnoError("mkdir", p, e);
    }
    return {};
}

std::mutex& ConfigMutex() {
    static std::mutex mu;
    return mu;
}

namespace {
std::atomic<uint64_t> filesGeneration{0};
}  // namespace

void FilesChanged() {
    filesGeneration.fetch_add(1);
}

uint64_t FilesGeneration() {
    return filesGeneration.load();
}

std::mutex& PrefsMutex() {
    static std::mutex mu;
    return mu;
}

// Taken before the other two locks: SetDataPath and ResetConfig hold it while the functions they
// call lock the files.
std::mutex& LayoutMutex() {
    static std::mutex mu;
    return mu;
}

}  // namespace internal

std::string GetDefaultConfigPath() {
    const auto app = internal::AppFolder();
    if (app.empty()) {
        return "init_cfg.json";
    }
    return (app / "init_cfg.json").string();
}

std::string getDefaultDataPath() {
    const auto app = internal::AppFolder();
    if (app.empty()) {
        return "Data";
    }
    return (app / "Data").string();
}

}  // namespace cfg
