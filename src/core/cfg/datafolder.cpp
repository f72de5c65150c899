#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/cfg/config.h"
#include "core/cfg/internal.h"
#include "support/files.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace cfg {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDBName = "caisse.db";
constexpr const char* kTestDBName = "test/caisse.db";
constexpr const char* kPrefsName = "preferences.json";
// The files SQLite keeps beside a database: its write-ahead log (which holds
// committed transactions not yet written into the file), the log's shared index
// and the rollback journal. A database file goes nowhere without them.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// An absolute, clean form of a folder with links resolved as far as it exists.
fs::path normalFolder(const std::string& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) {
        abs = p;
    }
    fs::path canon = fs::weakly_canonical(abs, ec);
    if (ec) {
        canon = abs;
    }
    canon = canon.lexically_normal();
    if (!canon.has_filename() && canon.has_parent_path() && canon != canon.root_path()) {
        canon = canon.parent_path();
    }
    return canon;
}

bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) {
        return true;
    }
    return normalFolder(a) == normalFolder(b);
}

// True when inner lies somewhere below outer.
bool isInside(const std::string& inner, const std::string& outer) {
    const fs::path in = normalFolder(inner);
    const fs::path out = normalFolder(outer);
    auto [o, i] = std::mismatch(out.begin(), out.end(), in.begin(), in.end());
    return o == out.end() && i != in.end();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Removes one file; a missing file is no error.
support::Error removeFile(const std::string& path) {
    const int removed = std::remove(path.c_str());
    const int e = errno;
    internal::FilesChanged();
    if (removed != 0 && e != ENOENT) {
        return support::Errorf("échec de la suppression du fichier %s: %w", path,
                               support::files::ErrnoError("remove", path, e));
    }
    return {};
}

// Removes the files SQLite keeps beside a database file.
support::Error removeCompanions(const std::string& file) {
    for (const char* suffix : kCompanionSuffixes) {
        if (auto err = removeFile(file + suffix)) {
            return err;
        }
    }
    return {};
}

std::mutex& copyMutex() {
    static std::mutex mu;
    return mu;
}

DatabaseCopy& databaseCopy() {
    static DatabaseCopy copy;
    return copy;
}

// Makes a rename in dir durable.
support::Error syncFolder(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return support::files::ErrnoError("open", dir, errno);
    }
    support::Error err;
    if (::fsync(fd) != 0) {
        err = support::files::ErrnoError("fsync", dir, errno);
    }
    ::close(fd);
    return err;
}

// Copies the database beside its final place (through the store's copier when
// there is one), then renames it there, so the target is either the whole copy
// or what it was before. The store's copier reads the database with its
// write-ahead log and writes one whole file; the plain copy, for a database no
// store has open, takes the log along.
support::Error copyDatabase(const std::string& src, const std::string& dst) {
    DatabaseCopy copy;
    {
        std::lock_guard lk(copyMutex());
        copy = databaseCopy();
    }
    const std::string tmp = dst + ".copie";
    support::Error err = copy ? copy(src, tmp) : CopyFile(src, tmp);
    const bool copyLog = !copy && exists(src + "-wal");
    if (!err && copyLog) {
        err = CopyFile(src + "-wal", tmp + "-wal");
    }
    if (err) {
        ::unlink(tmp.c_str());
        ::unlink((tmp + "-wal").c_str());
        return err;
    }
    // A log or journal left under the target's name would be read into the copy.
    if (auto rm = removeCompanions(dst)) {
        ::unlink(tmp.c_str());
        ::unlink((tmp + "-wal").c_str());
        return rm;
    }
    if (copyLog && ::rename((tmp + "-wal").c_str(), (dst + "-wal").c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        ::unlink((tmp + "-wal").c_str());
        return support::files::ErrnoError("rename", dst + "-wal", e);
    }
    if (::rename(tmp.c_str(), dst.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        if (copyLog) {
            ::unlink((dst + "-wal").c_str());
        }
        return support::files::ErrnoError("rename", dst, e);
    }
    return syncFolder(std::filesystem::path(dst).parent_path().string());
}

// True when the file is one of the data folder in use (through any name).
bool isLiveFile(const std::string& path, const std::string& liveFolder) {
    std::error_code ec;
    for (const char* name : {kDBName, kTestDBName, kPrefsName}) {
        const std::string live = internal::Join(liveFolder, name);
        if (fs::equivalent(path, live, ec) && !ec) {
            return true;
        }
        ec.clear();
    }
    return false;
}

}  // namespace

void SetDatabaseCopy(DatabaseCopy copy) {
    std::lock_guard lk(copyMutex());
    databaseCopy() = std::move(copy);
}

support::Error SetDataPath(const std::string& newPath, const Preferences& prefs) {
    std::lock_guard lk(internal::LayoutMutex());
    const std::string current = GetDataPath();
    if (current == newPath || (!newPath.empty() && sameFolder(current, newPath))) {
        return {};
    }
    if (!newPath.empty() && isInside(newPath, current)) {
        return support::Errorf("%w : %s", ErrDataPathInside, newPath);
    }
    if (auto err = internal::MkdirAll(newPath)) {
        return support::Errorf("échec de la création du nouveau dossier : %w", err);
    }
    const std::string db = internal::Join(current, kDBName);
    if (exists(db)) {
        if (auto err = copyDatabase(db, internal::Join(newPath, kDBName))) {
            return err;
        }
    }
    if (auto err = SaveConfig(Config{"", newPath, current})) {
        return err;
    }
    return SavePreferences(prefs);
}

support::Error ResetConfig() {
    std::lock_guard lk(internal::LayoutMutex());
    if (auto err = SaveConfig(Config{"", getDefaultDataPath(), ""})) {
        return support::Errorf("échec de la sauvegarde de la configuration par défaut: %w", err);
    }
    if (auto err = SavePreferences(GetDefaultPreferences())) {
        return support::Errorf("échec de la sauvegarde des préférences par défaut: %w", err);
    }
    return {};
}

support::Error RemoveDB() {
    std::lock_guard lk(internal::LayoutMutex());
    const std::string dir = GetDataPath();
    if (dir.empty()) {
        return {};
    }
    for (const char* name : {kDBName, kTestDBName}) {
        const std::string file = internal::Join(dir, name);
        if (auto err = removeFile(file)) {
            return err;
        }
        // A log or journal left behind would be read into the next file of
        // that name.
        if (auto err = removeCompanions(file)) {
            return err;
        }
    }
    return {};
}

support::Error RemoveDBAndPrefs(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::lock_guard lk(internal::LayoutMutex());
    const std::string live = GetDataPath();
    if (sameFolder(path, live)) {
        support::log::Printf("le dossier %s est le dossier de données en cours : rien n'est supprimé", path);
        return {};
    }
    for (const char* name : {kDBName, kTestDBName, kPrefsName, kDataFolderLockName}) {
        const std::string file = internal::Join(path, name);
        if (isLiveFile(file, live)) {
            support::log::Printf("le fichier %s appartient au dossier de données en cours : il est conservé", file);
            continue;
        }
        if (auto err = removeFile(file)) {
            return err;
        }
        if (std::string_view(name) != kPrefsName && std::string_view(name) != kDataFolderLockName) {
            if (auto err = removeCompanions(file)) {
                return err;
            }
        }
    }
    if (std::remove(path.c_str()) != 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTEMPTY || e == EEXIST) {
            return {};
        }
        support::log::Printf("le dossier %s n’a pas pu être supprimé (peut-être non vide): %v", path,
                             support::files::ErrnoError("remove", path, e));
        return ErrRemoveFolder;
    }
    return {};
}

// support's copy refuses a target that is the source itself (through a link or
// a hard link), which would truncate it.
support::Error CopyFile(const std::string& srcPath, const std::string& dstPath) {
    return support::files::CopyFile(srcPath, dstPath, internal::kPrivateFileMode);
}

}  // namespace cfg
