/*
 * Exercises the protection of short texts with a key kept as protect.key in a folder that the
 * caller names. The first Protect in a folder makes the key and later instances on that folder
 * share it, so the tests read back through a second instance what another one stored. Refusals are
 * told apart by error value: a text without the prefix, a prefixed text that cannot be read, and a
 * key file that is unsafe or invalid.
 */
#include "platform/protect/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ProtectTest : public ::testing::Test {
protected:
    fs::path KeyFile() const { return tmp_ / "protect.key"; }
    static unsigned Mode(const fs::path& p) {
        // lstat looks at a link itself, not at its target. The zeroed st makes a missing file give
        // mode 0, which fails a comparison with 0600.
        struct stat st {};
        ::lstat(p.c_str(), &st);
        // Drops the file type bits: 0100600 for a regular file becomes 0600.
        return st.st_mode & 07777;
    }
    static void Write(const fs::path& p, const std::string& data) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
    }
    testsupport::TempDir tmp_;
};

TEST_F(ProtectTest, RoundTripsAnyText) {
    auto prot = platform::NewUserProtection(tmp_.path());
    // The explicit length 3 keeps what follows the NUL; from the literal alone the string would
    // stop at "a". The last text already starts with the prefix and must still be protected, not
    // passed through as it is.
    for (const std::string& plain : {std::string(), std::string("p@ss word é€"), std::string("a\0b", 3),
                                     std::string(platform::kProtectedPrefix) + "looks protected"}) {
        auto stored = prot->Protect(plain);
        ASSERT_TRUE(stored) << stored.error().message();
        EXPECT_TRUE(platform::IsProtected(*stored));
        // find of an empty string returns 0, never npos, so the empty text would fail this check.
        if (!plain.empty()) {
            EXPECT_EQ(stored->find(plain), std::string::npos);
        }
        // A fresh instance on the same folder reads it back.
        auto back = platform::NewUserProtection(tmp_.path())->Unprotect(*stored);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(*back, plain);
    }
    // The same text protects differently each time.
    EXPECT_NE(prot->Protect("same").value(), prot->Protect("same").value());
}

TEST_F(ProtectTest, KeyFileIsPrivateAndKept) {
    auto prot = platform::NewUserProtection(tmp_.path());
    // Has to come first: the key file inspected below is made by this first use.
    const std::string stored = prot->Protect("x").value();
    EXPECT_EQ(Mode(KeyFile()), 0600u);
    EXPECT_EQ(fs::file_size(KeyFile()), 32u);
    struct stat st {};
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // The key is not replaced by later uses.
    std::ifstream in(KeyFile(), std::ios::binary);
    const std::string key((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(prot->Protect("y"));
    std::ifstream again(KeyFile(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), key);
}

TEST_F(ProtectTest, RefusesWhatItCannotRead) {
    auto prot = platform::NewUserProtection(tmp_.path());
    const std::string stored = prot->Protect("secret").value();

    auto r = prot->Unprotect("secret");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(platform::ErrNotProtected));

    // Any change to the protected text is detected.
    std::string tampered = stored;
    // Taking 'B' when the character is already 'A' guarantees that the text really changes.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    // The last two keep the prefix, so they are refused as ErrUnreadable and not as
    // ErrNotProtected.
    for (const std::string& bad : {tampered, std::string(platform::kProtectedPrefix) + "!!!",
                                   std::string(platform::kProtectedPrefix) + "AAAA"}) {
        r = prot->Unprotect(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().Is(platform::ErrUnreadable));
    }

    // Another key (another user, another computer) cannot read it.
    testsupport::TempDir other;
    r = platform::NewUserProtection(other.path())->Unprotect(stored);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(platform::ErrUnreadable));
    // Reading never creates a key.
    EXPECT_FALSE(fs::exists(other / "protect.key"));
}

TEST_F(ProtectTest, UnsafeOrDamagedKeyFilesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const support::Error* want;
    };
    const Case cases[] = {
        {"readable by others",
         [](const fs::path& p) {
             // The length is the right one for a key, so mode 0644 alone must cause the refusal.
             Write(p, std::string(32, 'k'));
             fs::permissions(p, fs::perms(0644));
         },
         &platform::ErrKeyFileUnsafe},
        {"a link",
         [](const fs::path& p) {
             // The target has the right length and mode, so the link alone must cause the refusal.
             Write(p.string() + ".real", std::string(32, 'k'));
             fs::permissions(p.string() + ".real", fs::perms(0600));
             fs::create_symlink(p.string() + ".real", p);
         },
         &platform::ErrKeyFileUnsafe},
        {"too short",
         [](const fs::path& p) {
             // Five bytes with the right mode: only the length is wrong.
             Write(p, "short");
             fs::permissions(p, fs::perms(0600));
         },
         &platform::ErrKeyFileInvalid},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        testsupport::TempDir dir;
        tc.make(dir / "protect.key");
        auto r = platform::NewUserProtection(dir.path())->Protect("secret");
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().Is(*tc.want)) << r.error().message();
        EXPECT_EQ(r.error().message().find("secret"), std::string::npos);
    }
    // A folder that does not exist gives an error, not a key elsewhere.
    auto r = platform::NewUserProtection(tmp_ / "missing")->Protect("secret");
    EXPECT_FALSE(r);
}

// Many first uses at once agree on one key.
TEST_F(ProtectTest, ConcurrentFirstUsesShareOneKey) {
    // One slot for each thread, so the writes need no lock. A failed Protect leaves its slot
    // empty, and the Unprotect below then fails for that index.
    std::vector<std::string> stored(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < stored.size(); ++i) {
        // i is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, i] {
            auto r = platform::NewUserProtection(tmp_.path())->Protect("pw" + std::to_string(i));
            if (r) {
                stored[i] = *r;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    auto prot = platform::NewUserProtection(tmp_.path());
    for (size_t i = 0; i < stored.size(); ++i) {
        auto back = prot->Unprotect(stored[i]);
        ASSERT_TRUE(back) << i;
        EXPECT_EQ(*back, "pw" + std::to_string(i));
    }
    // No temporary key file is left.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp_.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

}  // namespace
