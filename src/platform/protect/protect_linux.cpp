// Linux form of the per-user protection: authenticated encryption (libsodium's
// secretbox) under a key derived from a random key file that only the user can
// read, bound to this computer's machine id and the user's id.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/protect/protect.h"
#include "support/fd.h"
#include "support/files.h"
#include "support/gofmt.h"

namespace platform {

namespace {

constexpr const char* kKeyFileName = "protect.key";
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32);

using Key = std::array<unsigned char, kKeySize>;

// Wipes the key when it goes.
struct KeyHolder {
    Key key{};
    // sodium_memzero is used because the compiler may drop a plain memset on memory about to die.
    // Being in the destructor, it also covers early error returns.
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

// Serialises the creation of key files within the process.
std::mutex gKeyMu;

// sodium_init runs once for the process and its result is kept, so a failure repeats on each later
// call. It gives 1 when the library was already initialised, hence only a negative result is an
// error.
support::Error InitSodium() {
    static const int rc = sodium_init();
    if (rc < 0) {
        return support::Error::New("initialisation de libsodium impossible");
    }
    return {};
}

// Takes the first of the two files that can be read and is not empty, and cuts trailing newlines
// and spaces so that they do not enter the key context in LoadKey.
std::string MachineId() {
    for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        auto text = support::files::ReadFile(p);
        if (text && !text->empty()) {
            std::string id = *text;
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
                id.pop_back();
            }
            return id;
        }
    }
    return {};
}

// Fills exactly size bytes. A read may give fewer than asked, so the loop goes on from done; an
// end of file before size is an invalid key file, never a short key.
support::Error ReadAll(int fd, unsigned char* out, size_t size, const std::filesystem::path& path) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return support::files::ErrnoError("read", path, errno);
        }
        if (n == 0) {
            return support::Errorf("%w : %s", ErrKeyFileInvalid, path.string());
        }
        done += static_cast<size_t>(n);
    }
    return {};
}

// Reads an existing key file. Gives ENOENT through `missing` when there is none.
support::Error ReadKeyFile(const std::filesystem::path& path, Key& key, bool& missing) {
    missing = false;
    support::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // Kept apart from other failures because LoadKey creates a key only when there is none. A
        // missing folder gives ENOENT too; creation then fails at its own open.
        if (errno == ENOENT) {
            missing = true;
            return support::files::ErrnoError("open", path, ENOENT);
        }
        if (errno == ELOOP) {
            return support::Errorf("%w : %s", ErrKeyFileUnsafe, path.string());
        }
        return support::files::ErrnoError("open", path, errno);
    }
    // The checks look at the open descriptor, not the path, so they apply to the very file that is
    // read even if the name changes meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return support::files::ErrnoError("stat", path, errno);
    }
    // 077 covers the group and other bits: mode 0600 passes, while 0640 leaves 040 and is refused.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        return support::Errorf("%w : %s", ErrKeyFileUnsafe, path.string());
    }
    if (st.st_size != static_cast<off_t>(kKeySize)) {
        return support::Errorf("%w : %s", ErrKeyFileInvalid, path.string());
    }
    return ReadAll(fd.get(), key.data(), key.size(), path);
}

// Makes a new key file. The key is written under a temporary name and linked
// into place, so a reader never sees a partial key and two creators never
// replace each other's key.
support::Error CreateKeyFile(const std::filesystem::path& path, Key& key, bool& raced) {
    raced = false;
    // When raced comes back true, key still holds these unused bytes and not the winner's, so the
    // caller must read the file again.
    randombytes_buf(key.data(), key.size());
    std::array<unsigned char, 8> rnd{};
    randombytes_buf(rnd.data(), rnd.size());
    std::array<char, 17> hex{};
    sodium_bin2hex(hex.data(), hex.size(), rnd.data(), rnd.size());
    std::filesystem::path tmp = path;
    tmp += std::string(".tmp") + hex.data();

    support::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return support::files::ErrnoError("open", tmp, errno);
    }
    support::Error err;
    // The umask can take bits away from the mode given to open; fchmod sets exactly 0600.
    if (::fchmod(fd.get(), 0600) != 0) {
        err = support::files::ErrnoError("chmod", tmp, errno);
    }
    size_t done = 0;
    while (!err && done < key.size()) {
        const ssize_t n = ::write(fd.get(), key.data() + done, key.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = support::files::ErrnoError("write", tmp, errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the link, so that the final name does not point to a key whose bytes have yet
    // to reach the disk.
    if (!err && ::fsync(fd.get()) != 0) {
        err = support::files::ErrnoError("sync", tmp, errno);
    }
    if (::close(fd.release()) != 0 && !err) {
        err = support::files::ErrnoError("close", tmp, errno);
    }
    // link fails with EEXIST when the name is taken, where rename would replace the other key and
    // make texts protected with it unreadable.
    if (!err && ::link(tmp.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) {
            raced = true;
        } else {
            err = support::files::ErrnoError("link", path, errno);
        }
    }
    ::unlink(tmp.c_str());
    // The new name is an entry of the folder, so the folder is synced too. This is best effort: a
    // failure here does not fail the creation.
    if (!err && !raced) {
        const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        support::Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dfd.get() >= 0) {
            ::fsync(dfd.get());
        }
    }
    return err;
}

class SodiumProtection : public UserProtection {
public:
    explicit SodiumProtection(std::filesystem::path keyFolder) : keyPath_(std::move(keyFolder) / kKeyFileName) {}

    support::Result<std::string> Protect(std::string_view plain) override {
        KeyHolder k;
        if (auto err = LoadKey(k.key, /*create=*/true)) {
            return support::Fail(err);
        }
        // Layout: a 24-byte nonce, a 16-byte authentication code, then the ciphertext, as long as
        // the text. Ten bytes of text give 50 bytes, 68 base64 characters and, with the
        // 11-character mark, a result of 79.
        std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
        unsigned char* nonce = box.data();
        // The nonce must be new each time, as secretbox requires under one key. Protecting the
        // same text twice therefore gives different results.
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, k.key.data());
        const size_t b64len = sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL);
        std::string b64(b64len, '\0');
        sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
        b64.resize(b64len - 1);  // the terminating zero
        return std::string(kProtectedPrefix) + b64;
    }

    support::Result<std::string> Unprotect(std::string_view stored) override {
        if (!IsProtected(stored)) {
            return support::Fail(ErrNotProtected);
        }
        const std::string_view b64 = stored.substr(kProtectedPrefix.size());
        std::vector<unsigned char> box(b64.size());
        size_t boxLen = 0;
        // With no end pointer given, sodium_base642bin fails if characters are left unparsed.
        // Nonce and code, 40 bytes together, are the least a protected text holds, which is what
        // an empty text gives.
        if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &boxLen, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0 ||
            boxLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
            return support::Fail(ErrUnreadable);
        }
        KeyHolder k;
        // No key is created here, since a new one could not open a text protected under another.
        if (auto err = LoadKey(k.key, /*create=*/false)) {
            return support::Fail(support::Errorf("%w : %w", ErrUnreadable, err));
        }
        const size_t plainLen = boxLen - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
        std::string plain(plainLen, '\0');
        // The authentication code is checked before decrypting: a changed text, or a key derived
        // from another file, machine id or user id, ends in the same error.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                       box.data() + crypto_secretbox_NONCEBYTES, boxLen - crypto_secretbox_NONCEBYTES,
                                       box.data(), k.key.data()) != 0) {
            return support::Fail(ErrUnreadable);
        }
        return plain;
    }

private:
    // The encryption key: the key file's random bytes bound to this computer
    // and this user.
    support::Error LoadKey(Key& out, bool create) {
        if (auto err = InitSodium()) {
            return err;
        }
        KeyHolder file;
        {
            // The lock covers the read, the creation and the second read. It does not hold back
            // other processes; raced handles those.
            std::lock_guard lk(gKeyMu);
            bool missing = false;
            support::Error err = ReadKeyFile(keyPath_, file.key, missing);
            if (err && missing && create) {
                bool raced = false;
                err = CreateKeyFile(keyPath_, file.key, raced);
                if (!err && raced) {
                    err = ReadKeyFile(keyPath_, file.key, missing);
                }
            }
            if (err) {
                return err;
            }
        }
        // Hashed below with the file's bytes as the hash key. Changing this format, the machine id
        // or the user id gives another key and makes earlier texts unreadable.
        const std::string context = support::Sprintf("caisse-protect|%s|%d", MachineId(), ::geteuid());
        crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(context.data()),
                           context.size(), file.key.data(), file.key.size());
        return {};
    }

    std::filesystem::path keyPath_;
};

}  // namespace

std::unique_ptr<UserProtection> NewUserProtection(const std::filesystem::path& keyFolder) {
    return std::make_unique<SodiumProtection>(keyFolder);
}

}  // namespace platform
