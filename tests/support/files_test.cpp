/*
 * Checks whole-file reads, atomic writes and copies, each test inside its own temporary directory.
 * Failures come back as values: a write or copy returns an Error that is true on failure, and a
 * read returns a Result.
 */
#include "support/files.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace support::files {
namespace {

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    testsupport::TempDir dir;
    const auto path = dir / "prefs.json";
    ASSERT_FALSE(WriteFileAtomic(path, "first"));
    ASSERT_FALSE(WriteFileAtomic(path, "second, longer"));
    auto r = ReadFile(path);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, "second, longer");
    int entries = 0;
    // Exactly one entry may remain, so a temporary file left by either write would be noticed.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(Files, ErrorsAreValues) {
    testsupport::TempDir dir;
    auto missing = ReadFile(dir / "none");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message().find("no such file or directory"), std::string::npos);
    EXPECT_TRUE(WriteFileAtomic(dir / "no" / "folder" / "x", "data"));
    EXPECT_TRUE(CopyFile(dir / "none", dir / "copy"));
}

TEST(Files, CopyIsExact) {
    testsupport::TempDir dir;
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // Since 31 is odd, the pattern runs through all 256 byte values, zero included, so a copy
        // that stops at a NUL or alters bytes fails.
        data[i] = static_cast<char>(i * 31);
    }
    ASSERT_FALSE(WriteFileAtomic(dir / "a.db", data));
    ASSERT_FALSE(CopyFile(dir / "a.db", dir / "b.db"));
    EXPECT_EQ(*ReadFile(dir / "b.db"), data);
}

TEST(Files, CopyOntoItselfFailsAndKeepsTheData) {
    testsupport::TempDir dir;
    ASSERT_FALSE(WriteFileAtomic(dir / "caisse.db", "ventes"));
    // The link has another path but leads to the same file, so comparing paths alone would miss
    // it. Opening the target for writing could empty the source before it is read.
    std::filesystem::create_symlink(dir / "caisse.db", dir / "lien.db");
    EXPECT_TRUE(CopyFile(dir / "caisse.db", dir / "caisse.db"));
    EXPECT_TRUE(CopyFile(dir / "caisse.db", dir / "lien.db"));
    EXPECT_EQ(*ReadFile(dir / "caisse.db"), "ventes");
}

}  // namespace
}  // namespace support::files
