/*
 * Checks what happens to files when the data folder moves, is reset or is cleaned up. Each test
 * starts from a configuration that points at a populated folder, calls into cfg, then inspects the
 * disk. A move creates the target, copies the database under a temporary name, records old and new
 * folder in the configuration and writes the preferences; failures before the record must leave
 * the configuration as it was. Folders are compared by where their paths lead, so links and dotted
 * spellings matter throughout.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/cfg/cfg.h"
#include "fixture.h"

namespace cfgtest {
namespace {

namespace fs = std::filesystem;

// The folder in use holds a main database, a second one under test and a preferences file whose
// bare {} shows whether anything rewrote it.
class DataFolderTest : public CfgTest {
protected:
    void SetUp() override {
        // The base set-up must come first: it redirects the configuration folder, and SaveConfig
        // would otherwise write to the real one.
        CfgTest::SetUp();
        cur_ = tmp_ / "cur";
        ASSERT_FALSE(cfg::SaveConfig({"5", cur_.string(), ""}));
        // The length is given because the text holds a zero byte. It counts 15 characters, that
        // zero, 8 more, the 0xff byte and the literal's closing zero: 26, the size checked by
        // later tests.
        Write(cur_ / "caisse.db", std::string("SQLite format 3\0db-bytes\xff", 26));
        Write(cur_ / "test" / "caisse.db", "test-db");
        Write(cur_ / "preferences.json", "{}");
    }

    // The theme differs from the default, so a file written from these can be told from one
    // holding defaults.
    cfg::Preferences Prefs() const {
        auto p = cfg::GetDefaultPreferences();
        p.Theme = "Sombre";
        return p;
    }

    fs::path cur_;
};

TEST_F(DataFolderTest, SameFolderWrittenDifferentlyIsNoMove) {
    fs::create_symlink(cur_, tmp_ / "link");
    const std::string before = Read(ConfigFile());
    for (const std::string& same : {cur_.string(), cur_.string() + "/", (tmp_ / "." / "cur").string(),
                                    (tmp_ / "cur" / ".." / "cur").string(), (tmp_ / "link").string()}) {
        SCOPED_TRACE(same);
        // Success without any work: even the preferences given are not written.
        EXPECT_FALSE(cfg::SetDataPath(same, Prefs()));
        EXPECT_EQ(Read(ConfigFile()), before);
        EXPECT_EQ(Read(cur_ / "preferences.json"), "{}");
        EXPECT_EQ(Read(cur_ / "caisse.db").size(), 26u);
    }
}

TEST_F(DataFolderTest, MoveCopiesTheDatabaseAndRecordsTheMove) {
    const fs::path dst = tmp_ / "new" / "deep";
    ASSERT_FALSE(cfg::SetDataPath(dst.string(), Prefs()));
    EXPECT_EQ(Mode(dst), 0700u);
    EXPECT_EQ(Read(dst / "caisse.db"), Read(cur_ / "caisse.db"));
    EXPECT_EQ(Mode(dst / "caisse.db"), 0600u);
    // The test database stays behind; only the main one is copied.
    EXPECT_FALSE(fs::exists(dst / "test"));
    // The folder left becomes old_data_path, and the number 5 is kept.
    EXPECT_EQ(cfg::LoadConfig().value(), (cfg::Config{"5", dst.string(), cur_.string()}));
    EXPECT_EQ(cfg::LoadPreferences().value(), Prefs());
    // The current folder is left as it was.
    EXPECT_EQ(Read(cur_ / "preferences.json"), "{}");
    EXPECT_EQ(Read(cur_ / "test" / "caisse.db"), "test-db");
    // No temporary copy is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dst)) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);  // caisse.db and preferences.json
}

TEST_F(DataFolderTest, MoveWithoutDatabaseOnlyCreatesRecordsAndWritesPrefs) {
    fs::remove(cur_ / "caisse.db");
    const fs::path dst = tmp_ / "other";
    ASSERT_FALSE(cfg::SetDataPath(dst.string(), Prefs()));
    EXPECT_FALSE(fs::exists(dst / "caisse.db"));
    EXPECT_TRUE(fs::exists(dst / "preferences.json"));
    EXPECT_EQ(cfg::LoadConfig().value(), (cfg::Config{"5", dst.string(), cur_.string()}));
}

TEST_F(DataFolderTest, FolderInsideTheCurrentOneIsRefused) {
    fs::create_symlink(cur_, tmp_ / "link");
    const std::string before = Read(ConfigFile());
    // Covers a folder that exists, one spelled with a slash, one whose parent is missing and one
    // reached through a link; the last shows that links are resolved before comparing.
    for (const fs::path& inside : {cur_ / "test", cur_ / "test/", cur_ / "sub" / "deeper", tmp_ / "link" / "x"}) {
        SCOPED_TRACE(inside.string());
        auto err = cfg::SetDataPath(inside.string(), Prefs());
        ASSERT_TRUE(err);
        EXPECT_TRUE(err.Is(cfg::ErrDataPathInside));
        EXPECT_EQ(err.message(), cfg::ErrDataPathInside.message() + " : " + inside.string());
        EXPECT_EQ(Read(ConfigFile()), before);
        EXPECT_EQ(Read(cur_ / "test" / "caisse.db"), "test-db");
    }
    // The refusal comes before any folder is created.
    EXPECT_FALSE(fs::exists(cur_ / "sub"));
}

TEST_F(DataFolderTest, FailuresBeforeTheRecordLeaveTheConfigurationUntouched) {
    const std::string before = Read(ConfigFile());

    Write(tmp_ / "afile", "x");
    auto err = cfg::SetDataPath((tmp_ / "afile" / "d").string(), Prefs());
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(),
              "échec de la création du nouveau dossier : mkdir " + (tmp_ / "afile").string() + ": not a directory");
    EXPECT_EQ(Read(ConfigFile()), before);

    // A database that cannot be read: the copy fails, nothing lands in the
    // new folder and the error comes back as the copy gave it.
    fs::remove(cur_ / "caisse.db");
    // A directory in the database's place can be opened but not read, which makes the copy fail
    // after the target folder has been created.
    fs::create_directories(cur_ / "caisse.db");
    const fs::path dst = tmp_ / "dst";
    err = cfg::SetDataPath(dst.string(), Prefs());
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "read " + (cur_ / "caisse.db").string() + ": is a directory");
    EXPECT_EQ(Read(ConfigFile()), before);
    EXPECT_TRUE(fs::is_empty(dst));
}

TEST_F(DataFolderTest, ResetPointsBackToTheDefaultFolder) {
    // The empty fields keep 5 and the current folder, so just old_data_path changes before the
    // reset.
    ASSERT_FALSE(cfg::SaveConfig({"", "", "/old"}));
    ASSERT_FALSE(cfg::ResetConfig());
    // Reset replaces data_path alone; the number and the old folder stay, and the folder left
    // keeps its files.
    EXPECT_EQ(cfg::LoadConfig().value(), (cfg::Config{"5", DefaultData().string(), "/old"}));
    EXPECT_EQ(cfg::LoadPreferences().value(), cfg::GetDefaultPreferences());
    EXPECT_TRUE(fs::exists(DefaultData() / "preferences.json"));
    EXPECT_EQ(Read(cur_ / "caisse.db").size(), 26u);
    EXPECT_EQ(Read(cur_ / "preferences.json"), "{}");
}

TEST_F(DataFolderTest, RemoveDBRemovesBothDatabases) {
    ASSERT_FALSE(cfg::RemoveDB());
    EXPECT_FALSE(fs::exists(cur_ / "caisse.db"));
    EXPECT_FALSE(fs::exists(cur_ / "test" / "caisse.db"));
    EXPECT_TRUE(fs::exists(cur_ / "preferences.json"));
    // Already gone: no error.
    EXPECT_FALSE(cfg::RemoveDB());

    // A test database that cannot be removed is named in the error.
    Write(cur_ / "test" / "caisse.db" / "inner", "x");
    // Write made caisse.db a folder with a file inside, and removing a folder that is not empty
    // fails.
    auto err = cfg::RemoveDB();
    ASSERT_TRUE(err);
    const std::string testDB = (cur_ / "test" / "caisse.db").string();
    EXPECT_EQ(err.message(),
              "échec de la suppression du fichier " + testDB + ": remove " + testDB + ": directory not empty");
}

TEST_F(DataFolderTest, RemoveDBAndPrefsOfAnOldFolder) {
    const fs::path old = tmp_ / "old";
    Write(old / "caisse.db", "db");
    Write(old / "test" / "caisse.db", "t");
    Write(old / "preferences.json", "{}");
    // The folder keeps "test" (emptied, not removed), so it stays without error.
    ASSERT_FALSE(cfg::RemoveDBAndPrefs(old.string()));
    EXPECT_FALSE(fs::exists(old / "caisse.db"));
    EXPECT_FALSE(fs::exists(old / "test" / "caisse.db"));
    EXPECT_FALSE(fs::exists(old / "preferences.json"));
    EXPECT_TRUE(fs::exists(old / "test"));

    // Once empty, the folder itself goes; a folder already gone is no error.
    fs::remove(old / "test");
    ASSERT_FALSE(cfg::RemoveDBAndPrefs(old.string()));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(cfg::RemoveDBAndPrefs(old.string()));
    EXPECT_FALSE(cfg::RemoveDBAndPrefs(""));
}

TEST_F(DataFolderTest, RemoveDBAndPrefsNeverTouchesTheFolderInUse) {
    fs::create_symlink(cur_, tmp_ / "link");
    // The folder in use is recognised under its plain name, through a link and with a dot. The
    // call reports no error, so the log is what tells that nothing was removed.
    for (const fs::path& live : {cur_, tmp_ / "link", cur_ / "."}) {
        EXPECT_FALSE(cfg::RemoveDBAndPrefs(live.string()));
    }
    EXPECT_EQ(Read(cur_ / "caisse.db").size(), 26u);
    EXPECT_EQ(Read(cur_ / "test" / "caisse.db"), "test-db");
    EXPECT_EQ(Read(cur_ / "preferences.json"), "{}");
    EXPECT_FALSE(LogLines().empty());
}

TEST_F(DataFolderTest, FolderThatCannotBeRemovedIsLoggedAndReported) {
    const fs::path old = tmp_ / "old";
    fs::create_directories(old);
    // The system refuses to remove a folder through a path whose last part is a dot, which gives a
    // removal failure even though the folder is empty.
    const std::string path = (old / ".").string();
    auto err = cfg::RemoveDBAndPrefs(path);
    EXPECT_TRUE(err.SameAs(cfg::ErrRemoveFolder));
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("le dossier " + path + " n’a pas pu être supprimé (peut-être non vide): remove " + path +
                            ": invalid argument"),
              std::string::npos)
        << lines[0];
}

// The database, its copies and the preferences hold personal data.
TEST_F(DataFolderTest, FilesAndFoldersArePrivateWhateverTheUmask) {
    ::umask(0);
    // With the mask cleared, modes come from the calls alone: a file made with the usual 0666
    // would show up as such instead of being narrowed. TearDown restores the mask.
    const fs::path dst = tmp_ / "open" / "data";
    ASSERT_FALSE(cfg::SetDataPath(dst.string(), Prefs()));
    EXPECT_EQ(Mode(tmp_ / "open"), 0700u);
    EXPECT_EQ(Mode(dst), 0700u);
    EXPECT_EQ(Mode(dst / "caisse.db"), 0600u);
    EXPECT_EQ(Mode(dst / "preferences.json"), 0600u);
    EXPECT_EQ(Mode(ConfigFile()), 0600u);
    ASSERT_FALSE(cfg::ResetConfig());
    EXPECT_EQ(Mode(fs::path(cfg::getDefaultDataPath()) / "preferences.json"), 0600u);
}

TEST_F(DataFolderTest, MoveCopiesTheDatabaseThroughTheCopierGiven) {
    std::vector<std::pair<std::string, std::string>> calls;
    cfg::SetDatabaseCopy([&](const std::string& src, const std::string& dst) {
        calls.emplace_back(src, dst);
        Write(dst, "copie cohérente");
        return support::Error();
    });
    const fs::path dst = tmp_ / "moved";
    const auto err = cfg::SetDataPath(dst.string(), Prefs());
    // Back to the built-in copy before an assertion can leave the test; the lambda refers to
    // calls, which dies with this test.
    cfg::SetDatabaseCopy(nullptr);
    ASSERT_FALSE(err) << err.message();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, (cur_ / "caisse.db").string());
    EXPECT_EQ(Read(dst / "caisse.db"), "copie cohérente");
    // The copier was given a temporary name; the finished copy ended up as caisse.db, so a
    // half-written file does not appear under that name.
    EXPECT_FALSE(fs::exists(calls[0].second));

    // A failed copy leaves nothing behind and the configuration as it was.
    const std::string before = Read(ConfigFile());
    cfg::SetDatabaseCopy([](const std::string&, const std::string& tmp) {
        std::ofstream(tmp) << "partial";
        return support::Error::New("disque plein");
    });
    const auto failed = cfg::SetDataPath((tmp_ / "other").string(), Prefs());
    cfg::SetDatabaseCopy(nullptr);
    EXPECT_EQ(failed.message(), "disque plein");
    EXPECT_FALSE(fs::exists(tmp_ / "other" / "caisse.db"));
    EXPECT_FALSE(fs::exists(tmp_ / "other" / "caisse.db.copie"));
    EXPECT_EQ(Read(ConfigFile()), before);
}

// Without a store's copier, the database goes with its write-ahead log (which
// holds committed transactions the file lacks); files SQLite left under the
// target's name would be read into the copy and are removed.
TEST_F(DataFolderTest, MoveTakesTheLogAlongAndClearsTheTargetsLeftovers) {
    Write(cur_ / "caisse.db-wal", "log frames");
    Write(cur_ / "caisse.db-shm", "index");
    const fs::path dst = tmp_ / "moved";
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        Write(dst / ("caisse.db" + std::string(suffix)), "stale");
    }
    ASSERT_FALSE(cfg::SetDataPath(dst.string(), Prefs()));
    EXPECT_EQ(Read(dst / "caisse.db"), Read(cur_ / "caisse.db"));
    EXPECT_EQ(Read(dst / "caisse.db-wal"), "log frames");
    EXPECT_EQ(Mode(dst / "caisse.db-wal"), 0600u);
    // The source has a -shm too, but it is an index SQLite rebuilds from the log, so it is not
    // carried over.
    EXPECT_FALSE(fs::exists(dst / "caisse.db-shm"));
    EXPECT_FALSE(fs::exists(dst / "caisse.db-journal"));
    EXPECT_FALSE(fs::exists(dst / "caisse.db.copie-wal"));
}

// A journal left beside a removed database could be taken for that of a new file of the same name,
// so all three kinds go, in both folders.
TEST_F(DataFolderTest, RemoveDBTakesTheJournalsAlong) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        Write(cur_ / ("caisse.db" + std::string(suffix)), "hot");
        Write(cur_ / "test" / ("caisse.db" + std::string(suffix)), "hot");
    }
    ASSERT_FALSE(cfg::RemoveDB());
    for (const char* name : {"caisse.db", "caisse.db-journal", "caisse.db-wal", "caisse.db-shm", "test/caisse.db",
                             "test/caisse.db-journal", "test/caisse.db-wal", "test/caisse.db-shm"}) {
        EXPECT_FALSE(fs::exists(cur_ / name)) << name;
    }
}

TEST_F(DataFolderTest, CopyFileIsByteExactWithItsMode) {
    ::umask(0);
    // Seven bytes with a zero, a CR LF pair and a two-byte UTF-8 letter, to catch a copy that
    // treats the content as text.
    const std::string bytes("a\0b\r\n\xc3\xa9", 7);
    Write(tmp_ / "src", bytes);
    Write(tmp_ / "dst", "older and longer content");
    ASSERT_FALSE(cfg::CopyFile((tmp_ / "src").string(), (tmp_ / "dst").string()));
    // The old content was longer than the copy, so a missing truncation would leave a tail.
    EXPECT_EQ(Read(tmp_ / "dst"), bytes);
    ASSERT_FALSE(cfg::CopyFile((tmp_ / "src").string(), (tmp_ / "fresh").string()));
    EXPECT_EQ(Mode(tmp_ / "fresh"), 0600u);

    auto err = cfg::CopyFile((tmp_ / "missing").string(), (tmp_ / "x").string());
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "open " + (tmp_ / "missing").string() + ": no such file or directory");

    // A copy onto itself would truncate the file: refused.
    fs::create_symlink(tmp_ / "src", tmp_ / "alias");
    EXPECT_TRUE(cfg::CopyFile((tmp_ / "src").string(), (tmp_ / "alias").string()));
    // A hard link has a path of its own that resolves to itself, so comparing names is not enough:
    // the identity of the files has to be compared.
    fs::create_hard_link(tmp_ / "src", tmp_ / "hard");
    EXPECT_TRUE(cfg::CopyFile((tmp_ / "hard").string(), (tmp_ / "src").string()));
    EXPECT_EQ(Read(tmp_ / "src"), bytes);
}

}  // namespace
}  // namespace cfgtest
