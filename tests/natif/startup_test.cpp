#include <sqlite3.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/cfg/config.h"
#include "fixture.h"
#include "screens/natif/cleandata.h"
#include "screens/natif/startup.h"
#include "support/files.h"
#include "testsupport/log_capture.h"

namespace {

namespace fs = std::filesystem;
using natiftest::ConfigHome;

class OpenDatabaseTest : public ConfigHome {
protected:
    void SetUp() override { fs::create_directories(DataFolder()); }

    fs::path DB() const { return DataFolder() / "caisse.db"; }
    fs::path Crash() const { return DataFolder() / "crash_caisse.db"; }

    // Runs one SQL text on the file, outside the store.
    void RawExec(const fs::path& file, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* msg = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
        std::string text = msg ? msg : "";
        sqlite3_free(msg);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }

    std::string Content(const fs::path& file) {
        auto data = support::files::ReadFile(file);
        return data ? *data : std::string();
    }
};

TEST_F(OpenDatabaseTest, FirstStartCreatesAMigratedDatabase) {
    std::vector<std::string> errs;
    natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs);
    ASSERT_FALSE(opened.fatal) << opened.fatal->err.message();
    ASSERT_TRUE(opened.db);
    EXPECT_TRUE(errs.empty());
    EXPECT_TRUE(fs::exists(DB()));
    EXPECT_FALSE(fs::exists(Crash()));
    EXPECT_FALSE(store::CloseDB(*opened.db));
}

TEST_F(OpenDatabaseTest, FileThatFailsToMigrateIsKeptAsCrashCopy) {
    {
        std::vector<std::string> errs;
        auto opened = natif::OpenDatabase(DataFolder().string(), errs);
        ASSERT_TRUE(opened.db);
        ASSERT_FALSE(store::CloseDB(*opened.db));
    }
    // A schema version from the future cannot be migrated.
    RawExec(DB(), "CREATE TABLE marker(x); INSERT INTO marker VALUES (42); PRAGMA user_version = 999;");
    const std::string before = Content(DB());

    testsupport::LogCapture log;
    std::vector<std::string> errs;
    natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs);
    ASSERT_FALSE(opened.fatal) << opened.fatal->err.message();
    ASSERT_TRUE(opened.db);
    EXPECT_EQ(errs, std::vector<std::string>{std::string(natif::MsgMigrateDB)});
    EXPECT_EQ(Content(Crash()), before);
    EXPECT_TRUE(fs::exists(DB()));
    EXPECT_FALSE(store::CloseDB(*opened.db));
}

// The file that cannot be opened may still hold unsent sales and parked
// baskets: it is set aside, never deleted.
TEST_F(OpenDatabaseTest, FileThatFailsToOpenIsKeptNotDeleted) {
    const std::string garbage(4096, 'x');
    std::ofstream(DB(), std::ios::binary) << garbage;

    testsupport::LogCapture log;
    std::vector<std::string> errs;
    natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs, {1, {}});
    ASSERT_FALSE(opened.fatal) << opened.fatal->err.message();
    ASSERT_TRUE(opened.db);
    EXPECT_EQ(errs, std::vector<std::string>{std::string(natif::MsgOpenDB)});
    EXPECT_EQ(Content(Crash()), garbage);
    EXPECT_TRUE(fs::exists(DB()));
    EXPECT_FALSE(store::CloseDB(*opened.db));
}

// A crash copy of an earlier start is not overwritten by the next one.
TEST_F(OpenDatabaseTest, EarlierCrashCopyIsKept) {
    std::ofstream(Crash(), std::ios::binary) << "earlier";
    std::ofstream(DB(), std::ios::binary) << std::string(4096, 'y');
    std::vector<std::string> errs;
    natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs, {1, {}});
    ASSERT_TRUE(opened.db);
    int copies = 0;
    bool earlierKept = false;
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("crash_caisse")) {
            ++copies;
            earlierKept = earlierKept || Content(entry.path()) == "earlier";
        }
    }
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(earlierKept);
    EXPECT_FALSE(store::CloseDB(*opened.db));
}

// Another process holding the file only delays the start: the file is opened
// again once it is free, and nothing is set aside.
TEST_F(OpenDatabaseTest, LockedFileIsOpenedAgainOnceFree) {
    {
        std::vector<std::string> errs;
        auto opened = natif::OpenDatabase(DataFolder().string(), errs);
        ASSERT_TRUE(opened.db);
        ASSERT_FALSE(store::CloseDB(*opened.db));
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(DB().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::vector<std::string> errs;
    int pauses = 0;
    // The first attempt waits out SQLite's busy time-out and fails; the holder
    // lets go during the pause that follows.
    natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs,
                                                 {3, [&] {
                                                      if (++pauses == 1) {
                                                          sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
                                                          sqlite3_close(holder);
                                                      }
                                                  }});
    EXPECT_EQ(pauses, 1);

    ASSERT_TRUE(opened.db);
    EXPECT_TRUE(errs.empty());
    EXPECT_FALSE(fs::exists(Crash()));
    EXPECT_FALSE(store::CloseDB(*opened.db));
}

TEST(IsBusyTest, TellsLockedFromOtherFailures) {
    EXPECT_TRUE(natif::IsBusy(support::Error::New("database is locked")));
    EXPECT_TRUE(natif::IsBusy(support::Error::New("database table is locked")));
    EXPECT_FALSE(natif::IsBusy(support::Error::New("file is not a database")));
    EXPECT_FALSE(natif::IsBusy(support::Error()));
}

class CleanDataTest : public ConfigHome {};

TEST_F(CleanDataTest, OldFolderInUseIsLeftAlone) {
    const fs::path data = tmp_ / "data";
    fs::create_directories(data);
    std::ofstream(data / "caisse.db") << "db";
    const cfg::Config c{"3", data.string(), data.string()};
    ASSERT_FALSE(cfg::WriteConfig(c));
    EXPECT_FALSE(natif::cleanData(c));
    EXPECT_TRUE(fs::exists(data / "caisse.db"));
    EXPECT_EQ(*cfg::LoadConfig(), c);
}

TEST_F(CleanDataTest, OldFolderIsRemovedOnceAndForgotten) {
    const fs::path oldData = tmp_ / "old";
    const fs::path newData = tmp_ / "new";
    fs::create_directories(oldData / "test");
    fs::create_directories(newData);
    for (const char* name : {"caisse.db", "caisse.db-wal", "caisse.db-shm", "test/caisse.db", "test/caisse.db-wal"}) {
        std::ofstream(oldData / name) << "db";
    }
    std::ofstream(oldData / "preferences.json") << "{}";
    const cfg::Config c{"3", newData.string(), oldData.string()};
    ASSERT_FALSE(cfg::WriteConfig(c));

    EXPECT_FALSE(natif::cleanData(c));
    for (const char* name : {"caisse.db", "caisse.db-wal", "caisse.db-shm", "test/caisse.db", "test/caisse.db-wal"}) {
        EXPECT_FALSE(fs::exists(oldData / name)) << name;
    }
    EXPECT_FALSE(fs::exists(oldData / "preferences.json"));
    auto after = cfg::LoadConfig();
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, (cfg::Config{"3", newData.string(), ""}));
}

TEST(ExitSignalLoopTest, PausesAfterEachFailedWait) {
    testsupport::LogCapture log;
    std::vector<std::string> calls;
    int waits = 0;
    natif::ExitSignalLoop(
        [&] {
            calls.push_back("wait");
            ++waits;
            return support::Error::New("erreur lors de la réception du signal: accept: too many open files");
        },
        [&] { calls.push_back("pause"); }, [&] { return waits < 3; });
    EXPECT_EQ(calls, (std::vector<std::string>{"wait", "pause", "wait", "pause", "wait", "pause"}));
    EXPECT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], "erreur lors de la réception du signal: accept: too many open files");
}

}  // namespace
