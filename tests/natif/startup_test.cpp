#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/cfg/config.h"
#include "fixture.h"
#include "screens/natif/cleandata.h"
#include "screens/natif/startup.h"
#include "support/files.h"
#include "support/gofmt.h"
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

    // A crash copy as a damaged live file set aside leaves it: a migrated
    // file, given these rows, under the crash copy's name.
    void MakeCrashCopy(const std::string& sql) {
        {
            std::vector<std::string> errs;
            auto opened = natif::OpenDatabase(DataFolder().string(), errs);
            ASSERT_TRUE(opened.db);
            ASSERT_FALSE(store::CloseDB(*opened.db));
        }
        ASSERT_NO_FATAL_FAILURE(RawExec(DB(), sql));
        fs::rename(DB(), Crash());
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

// A file SQLite finds sound is never set aside: one of a newer schema stops
// the start and stays in place for the program that wrote it.
TEST_F(OpenDatabaseTest, SoundFileThatFailsToMigrateStopsTheStartAndStays) {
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
    ASSERT_TRUE(opened.fatal);
    EXPECT_FALSE(opened.db);
    EXPECT_EQ(opened.fatal->message, natif::FatalMigrateDB);
    EXPECT_NE(opened.fatal->err.message().find("incoherent: 999"), std::string::npos) << opened.fatal->err.message();
    EXPECT_TRUE(errs.empty());
    EXPECT_EQ(Content(DB()), before);
    EXPECT_FALSE(fs::exists(Crash()));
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

// A file another process holds past every try stops the start and stays.
TEST_F(OpenDatabaseTest, FileHeldPastTheTriesStopsTheStartAndStays) {
    {
        std::vector<std::string> errs;
        auto opened = natif::OpenDatabase(DataFolder().string(), errs);
        ASSERT_TRUE(opened.db);
        ASSERT_FALSE(store::CloseDB(*opened.db));
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(DB().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    testsupport::LogCapture log;
    std::vector<std::string> errs;
    natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs, {1, {}});
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(opened.fatal);
    EXPECT_EQ(opened.fatal->message, natif::FatalBusyDB);
    EXPECT_TRUE(errs.empty());
    EXPECT_FALSE(fs::exists(Crash()));
}

// A small file system of the test's own on the data folder (mounting needs
// the rights of the machine's administrator, which the test runs have).
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        const std::string cmd = "mount -t tmpfs -o size=1m,mode=0700 tmpfs '" + at.string() + "' 2>/dev/null";
        mounted_ = std::system(cmd.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            const std::string cmd = "umount '" + at_.string() + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
    }
    bool mounted() const { return mounted_; }
    // Fills the disk, then gives back the given number of 4 KiB pages.
    void Fill(int freePages) {
        const fs::path filler = at_ / "filler";
        {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(4096, 'f');
            while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
            }
        }
        std::error_code ec;
        const auto size = fs::file_size(filler, ec);
        const auto give = static_cast<std::uintmax_t>(freePages) * 4096;
        fs::resize_file(filler, size > give ? size - give : 0, ec);
    }
    bool MakeReadOnly() {
        const std::string cmd = "mount -o remount,ro '" + at_.string() + "'";
        return std::system(cmd.c_str()) == 0;
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

// A full disk or a read-only folder is not damage: the start stops with a text
// that says which, and the database, its unsent sale included, stays whole
// where it is. A disk with room for SQLite's shared index but not for one more
// page opens: a start writes nothing to a file already migrated.
TEST_F(OpenDatabaseTest, FullDiskOrReadOnlyFolderStopsTheStartAndLeavesTheFile) {
    struct Case {
        const char* name;
        bool readOnly;
        int freePages;
        std::string_view message;  // empty: the start goes on
    };
    for (const Case& c : {Case{"full disk", false, 0, natif::FatalDiskFull}, Case{"nearly full disk", false, 9, ""},
                          Case{"read-only folder", true, 0, natif::FatalReadOnly}}) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(DataFolder());
        if (!disk.mounted()) {
            GTEST_SKIP() << "no right to mount a small file system here";
        }
        {
            std::vector<std::string> errs;
            auto opened = natif::OpenDatabase(DataFolder().string(), errs);
            ASSERT_TRUE(opened.db);
            ASSERT_FALSE(store::CloseDB(*opened.db));
        }
        RawExec(DB(), "INSERT INTO vente (v_pdv, v_client, v_total, v_caisse, v_ticket) VALUES (1, 2, 300, 1, 77)");
        const std::string before = Content(DB());
        if (c.readOnly) {
            ASSERT_TRUE(disk.MakeReadOnly());
        } else {
            disk.Fill(c.freePages);
        }

        testsupport::LogCapture log;
        std::vector<std::string> errs;
        natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs, {1, {}});
        if (c.message.empty()) {
            ASSERT_FALSE(opened.fatal) << opened.fatal->err.message();
            ASSERT_TRUE(opened.db);
            EXPECT_EQ(opened.db->CountAllVentes().value_or(-1), 1);
            EXPECT_FALSE(store::CloseDB(*opened.db));
        } else {
            ASSERT_TRUE(opened.fatal);
            EXPECT_FALSE(opened.db);
            EXPECT_EQ(opened.fatal->message, c.message) << opened.fatal->err.message();
        }
        EXPECT_TRUE(errs.empty());
        EXPECT_FALSE(fs::exists(Crash()));
        EXPECT_EQ(Content(DB()), before);
    }
}

// The unsent sales of a crash copy come back at the next start, which says
// from where and how many; the counter goes on above their numbers.
TEST_F(OpenDatabaseTest, UnsentSalesOfACrashCopyComeBackAndAreAnnounced) {
    ASSERT_NO_FATAL_FAILURE(MakeCrashCopy(
        "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_caisse, v_ticket) VALUES (4, 2, '2026-01-02 "
        "10:00:00', 300, 1, 77), (4, 3, '2026-01-02 10:01:00', 100, 1, 78); INSERT INTO ticket_counter VALUES "
        "(4, 78)"));
    // This start makes a new file, as after a damaged one was set aside.
    testsupport::LogCapture log;
    std::vector<std::string> errs;
    natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs);
    ASSERT_FALSE(opened.fatal) << opened.fatal->err.message();
    ASSERT_TRUE(opened.db);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0], support::Sprintf(natif::MsgRecoveredSales, 2, Crash().string()));
    EXPECT_EQ(opened.db->CountVentes(4).value_or(-1), 2);
    vente::Model next;
    next.PdvID = 4;
    EXPECT_EQ(opened.db->PostLocalVente(next, {}, 0).value_or(-1), 79);
    EXPECT_FALSE(store::CloseDB(*opened.db));
}

// A crash copy that refuses the removal of its sales (a damaged file) gives
// them back once: after their upload, neither a reset nor a damaged live file
// set aside brings them back at a later start, and a start that imports
// nothing announces nothing.
TEST_F(OpenDatabaseTest, ImportedSalesNeverComeBackWhateverLiveFileTheTillStartsOn) {
    enum class Then { Reset, SetAside };
    struct Case {
        const char* name;
        Then then;
        std::vector<std::string> nextErrs;  // what the next start says
    };
    const Case cases[] = {
        {"Réinitialiser les données", Then::Reset, {}},
        {"the live file is damaged and set aside", Then::SetAside, {std::string(natif::MsgOpenDB)}},
    };
    testsupport::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DataFolder());
        fs::create_directories(DataFolder());
        ASSERT_NO_FATAL_FAILURE(MakeCrashCopy(
            "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_caisse, v_ticket) VALUES (7, 2, '2026-03-02 "
            "10:00:00', 350, 2, 41), (7, 3, '2026-03-02 10:05:00', 120, 2, 42); INSERT INTO ticket_counter VALUES "
            "(7, 42); CREATE TRIGGER keep BEFORE DELETE ON vente BEGIN SELECT RAISE(ABORT, 'refusé'); END;"));

        std::vector<std::string> errs;
        natif::OpenedDB opened = natif::OpenDatabase(DataFolder().string(), errs);
        ASSERT_FALSE(opened.fatal) << opened.fatal->err.message();
        ASSERT_TRUE(opened.db);
        EXPECT_EQ(errs, std::vector<std::string>{support::Sprintf(natif::MsgRecoveredSales, 2, Crash().string())});
        EXPECT_EQ(opened.db->CountVentes(7).value_or(-1), 2);
        // The upload sends them, then deletes them from the live file.
        ASSERT_FALSE(opened.db->DB()->ExecScript("DELETE FROM vente_d; DELETE FROM vente"));
        if (c.then == Then::Reset) {
            ASSERT_FALSE(opened.db->ResetDB(DataFolder().string()));
        } else {
            ASSERT_FALSE(store::CloseDB(*opened.db));
            ASSERT_FALSE(store::sql::RemoveCompanions(DB().string()));
            std::ofstream(DB(), std::ios::binary | std::ios::trunc) << std::string(4096, 'y');
        }

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(support::Sprintf("start %d after", start));
            errs.clear();
            opened = natif::OpenDatabase(DataFolder().string(), errs, {1, {}});
            ASSERT_FALSE(opened.fatal) << opened.fatal->err.message();
            ASSERT_TRUE(opened.db);
            EXPECT_EQ(opened.db->CountVentes(7).value_or(-1), 0);
            EXPECT_EQ(errs, start == 1 ? c.nextErrs : std::vector<std::string>{});
            ASSERT_FALSE(store::CloseDB(*opened.db));
        }
    }
}

TEST_F(OpenDatabaseTest, SecondLockOnTheDataFolderIsRefused) {
    EXPECT_FALSE(natif::LockDataFolder(DataFolder().string(), {1, {}}));
    int pauses = 0;
    auto second = natif::LockDataFolder(DataFolder().string(), {3, [&] { ++pauses; }});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message, natif::FatalFolderInUse);
    EXPECT_NE(second->err.message().find(DataFolder().string()), std::string::npos);
    EXPECT_EQ(pauses, 2);
}

// A configuration file that does not decode is kept beside the new one, and
// the start-up says which data folder the till now uses.
TEST_F(OpenDatabaseTest, DamagedConfigurationIsKeptAndTheDataFolderNamed) {
    const fs::path file = AppFolder() / "init_cfg.json";
    const std::string damaged = "{\"caisse_num\": \"4\", \"data_path\": \"/mnt/partage/caisse";
    std::ofstream(file) << damaged;

    testsupport::LogCapture log;
    std::vector<std::string> errs;
    natif::CheckConfigFile(errs);
    EXPECT_EQ(Content(AppFolder() / "init_cfg.json.bad"), damaged);
    ASSERT_TRUE(cfg::LoadConfig());
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0], support::Sprintf(natif::MsgDamagedConfig, file.string() + ".bad", DataFolder().string()));

    // A sound file is left alone.
    errs.clear();
    natif::CheckConfigFile(errs);
    EXPECT_TRUE(errs.empty());

    // Any other write over a damaged file keeps it too.
    std::ofstream(file) << damaged;
    ASSERT_FALSE(cfg::SaveConfig(cfg::Config{"2", "", ""}));
    EXPECT_EQ(Content(AppFolder() / "init_cfg.json.bad"), damaged);
    EXPECT_EQ(cfg::LoadConfig()->CaisseNum, "2");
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
