/*
 * Reads, writes and copies whole files with plain POSIX calls and turns failures into an Error
 * that names the operation and the path. Fd owns each descriptor, so the early returns close it.
 * Reads and writes run in loops because one call may move fewer bytes than asked or be interrupted
 * by a signal.
 */
#include "support/files.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/fd.h"
#include "support/gofmt.h"

namespace support::files {

namespace {

std::string LowerFirst(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') {
        s[0] = static_cast<char>(s[0] - 'A' + 'a');
    }
    return s;
}

Error WriteAll(int fd, std::string_view data, const std::filesystem::path& path) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrnoError("write", path, errno);
        }
        // A write may take only part of the data: if 60 of 100 bytes went out, the next call
        // starts at offset 60 with 40 left.
        done += static_cast<size_t>(n);
    }
    return {};
}

}  // namespace

Error ErrnoError(std::string_view op, const std::filesystem::path& path, int err) {
    // Each call makes an error with a new identity, so Is cannot match two of them by their text.
    return Error::New(Sprintf("%s %s: %s", op, path.string(), LowerFirst(std::strerror(err))));
}

Result<std::string> ReadFile(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return Fail(ErrnoError("open", path, errno));
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(ErrnoError("read", path, errno));
        }
        // Zero bytes means end of file. The size is not asked for beforehand, so a file that grows
        // or reports no size is still read to its end.
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

Error WriteFileAtomic(const std::filesystem::path& path, std::string_view data, unsigned mode) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::filesystem::path tmp = path;
    // The suffix is added to the full path, which keeps the temporary file in the target's folder;
    // rename cannot cross file systems. O_EXCL below makes a name that already exists an error
    // instead of overwriting that file.
    tmp += Sprintf(".tmp%d", static_cast<int64_t>(rng() % 1000000000));
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        return ErrnoError("open", tmp, errno);
    }
    Error err = WriteAll(fd.get(), data, tmp);
    // The data must be on disk before the rename, or a crash could leave the target's name on a
    // file with missing content.
    if (!err && ::fsync(fd.get()) != 0) {
        err = ErrnoError("sync", tmp, errno);
    }
    // Closes even after an earlier error, but keeps that first error. release() comes first so
    // that the destructor of Fd does not close the same number again.
    if (::close(fd.release()) != 0 && !err) {
        err = ErrnoError("close", tmp, errno);
    }
    if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) {
        err = ErrnoError("rename", path, errno);
    }
    if (err) {
        ::unlink(tmp.c_str());
        return err;
    }
    // Make the rename itself durable.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Failing to open or sync the folder gives no error, as the new content is already in place.
    if (dfd.get() >= 0) {
        ::fsync(dfd.get());
    }
    return {};
}

Error CopyFile(const std::filesystem::path& from, const std::filesystem::path& to, unsigned mode) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return ErrnoError("open", from, errno);
    }
    // Opening the target with O_TRUNC would empty the source when both are one file.
    struct stat src {};
    struct stat dst {};
    // Device and inode together identify a file, so this also catches hard links and symbolic
    // links to the source. A target that does not exist fails stat and skips the check.
    if (::fstat(in.get(), &src) == 0 && ::stat(to.c_str(), &dst) == 0 && src.st_dev == dst.st_dev &&
        src.st_ino == dst.st_ino) {
        return Error::New(Sprintf("copy %s: source and target are the same file", to.string()));
    }
    // The mode counts only when the target is created. From here on a failure leaves the target
    // empty or partly written.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (out.get() < 0) {
        return ErrnoError("open", to, errno);
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrnoError("read", from, errno);
        }
        if (n == 0) {
            break;
        }
        if (Error e = WriteAll(out.get(), std::string_view(buf, static_cast<size_t>(n)), to)) {
            return e;
        }
    }
    if (::fsync(out.get()) != 0) {
        return ErrnoError("sync", to, errno);
    }
    if (::close(out.release()) != 0) {
        return ErrnoError("close", to, errno);
    }
    return {};
}

}  // namespace support::files
