// The database file as a file: its copies, its modes and the durability of
// its commits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "core/cfg/config.h"
#include "fixture.h"
#include "killed_writer.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using storetest::StoreTest;
using support::Error;

unsigned Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Runs the test's body with the given process mask, then puts the old one back.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

// Points the configuration at a folder of the test.
class ConfigHome {
public:
    explicit ConfigHome(const fs::path& dir) {
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) {
            old_ = x;
        }
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome() {
        if (old_) {
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    std::optional<std::string> old_;
};

int64_t Count(const fs::path& file, const std::string& query) {
    auto db = store::sql::DB::Open(file.string());
    int64_t n = -1;
    const Error err = db->QueryRow(query, {}, [&](const store::sql::Stmt& st) { return st.Read(0, n); });
    EXPECT_FALSE(err) << err.message();
    db->Close();
    return n;
}

class FilesTest : public StoreTest {};

// A process that dies in the middle of a large write leaves uncommitted pages
// at the end of the write-ahead log, and the transactions it committed before
// in the log only. A byte copy of the file alone misses the committed ones; a
// copy through SQLite takes them and leaves the unfinished one out.
TEST_F(FilesTest, MovingTheDataFolderCopiesOnlyCommittedData) {
    Exec("CREATE TABLE bulk (n INTEGER, t TEXT)");
    ASSERT_FALSE(
        s->DB()->ExecScript("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 4000) "
                            "INSERT INTO bulk SELECT n, printf('%0200d', n) FROM k"));
    testsupport::TempDir conf;
    ConfigHome home(conf.path());
    ASSERT_FALSE(cfg::SaveConfig({"1", dir.path().string(), ""}));
    // The store has installed its copier; its connections close (writing the
    // log back into the file) so that the child below starts from a process
    // without open files.
    ASSERT_FALSE(store::CloseDB(*s));
    s.reset();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "caisse.db").c_str(), &db);
        const int rc = sqlite3_exec(db,
                                    "PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=10;"
                                    "INSERT INTO bulk SELECT n + 4000, t FROM bulk WHERE n <= 500;"
                                    "BEGIN; UPDATE bulk SET t = 'changé';",
                                    nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 1);  // no rollback, no checkpoint, no close
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(fs::file_size(dir / "caisse.db-wal"), 0u);

    // What a byte copy of the file alone holds.
    testsupport::TempDir bytes;
    ASSERT_FALSE(support::files::CopyFile(dir / "caisse.db", bytes / "caisse.db"));
    EXPECT_EQ(Count(bytes / "caisse.db", "SELECT COUNT(*) FROM bulk"), 4000);

    testsupport::TempDir elsewhere;
    const fs::path moved = elsewhere / "ailleurs";
    const Error err = cfg::SetDataPath(moved.string(), cfg::GetDefaultPreferences());
    ASSERT_FALSE(err) << err.message();
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(fs::exists(moved / ("caisse.db" + std::string(suffix)))) << suffix;
    }
    EXPECT_FALSE(fs::exists(moved / "caisse.db.copie"));
    EXPECT_EQ(Count(moved / "caisse.db", "SELECT COUNT(*) FROM bulk WHERE t = 'changé'"), 0);
    EXPECT_EQ(Count(moved / "caisse.db", "SELECT COUNT(*) FROM bulk"), 4500);
}

// A till killed after it reported sales stored: they are in the write-ahead
// log only, and every reading of the folder finds them.
TEST_F(FilesTest, SalesInTheLogOfAKilledTillAreOpenedAndMoved) {
    testsupport::TempDir conf;
    ConfigHome home(conf.path());
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "opened");
        testsupport::TempDir data;
        storetest::KillWriterAfterSales(data.path(), 3);
        if (HasFatalFailure()) {
            return;
        }
        fs::path file = data / "caisse.db";
        testsupport::TempDir elsewhere;
        if (move) {
            ASSERT_FALSE(cfg::SaveConfig({"1", data.path().string(), ""}));
            const fs::path moved = elsewhere / "ailleurs";
            const Error err = cfg::SetDataPath(moved.string(), cfg::GetDefaultPreferences());
            ASSERT_FALSE(err) << err.message();
            EXPECT_FALSE(fs::exists(moved / "caisse.db-wal"));
            file = moved / "caisse.db";
        }
        EXPECT_GE(storetest::StoredSales(file), 3);
    }
}

TEST_F(FilesTest, CopyOfADatabaseInUseWaitsForTheWriter) {
    Exec("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1)");
    auto tx = s->DB()->Begin();
    ASSERT_TRUE(tx);
    ASSERT_FALSE((*tx)->Exec("INSERT INTO t VALUES (2)"));
    ASSERT_FALSE(tx->End({}));
    const fs::path copy = dir / "copie.db";
    ASSERT_FALSE(store::CopyDatabaseFile((dir / "caisse.db").string(), copy.string()));
    EXPECT_EQ(Count(copy, "SELECT COUNT(*) FROM t"), 2);

    const Error err = store::CopyDatabaseFile((dir / "absent.db").string(), (dir / "x.db").string());
    EXPECT_EQ(err.message().rfind("copie de la base de données " + (dir / "absent.db").string() + " : ", 0), 0u)
        << err.message();
    EXPECT_FALSE(fs::exists(dir / "x.db"));
}

// The database holds clients' names, e-mails and balances and the cashiers'
// password digests: it, its log, its copies and the folders the store
// makes are the user's alone, whatever the mask.
TEST_F(FilesTest, DatabaseFilesArePrivateWhateverTheUmask) {
    Umask open(0);
    testsupport::TempDir other;
    auto opened = store::OpenDB(other.path().string());
    ASSERT_TRUE(opened);
    auto st = *opened;
    ASSERT_FALSE(st->Migrate());
    EXPECT_EQ(Mode(other / "caisse.db"), 0600u);
    {
        auto tx = st->DB()->Begin();
        ASSERT_TRUE(tx);
        ASSERT_FALSE((*tx)->Exec("INSERT INTO pdv (pv_id, pv_bloque) VALUES (1, 0)"));
        ASSERT_FALSE(tx->End({}));
        EXPECT_EQ(Mode(other / "caisse.db-wal"), 0600u);
        EXPECT_EQ(Mode(other / "caisse.db-shm"), 0600u);
    }
    ASSERT_FALSE(store::CopyDatabaseFile((other / "caisse.db").string(), (other / "copie.db").string()));
    EXPECT_EQ(Mode(other / "copie.db"), 0600u);
    ASSERT_FALSE(st->OpenTestDB(other.path().string()));
    EXPECT_EQ(Mode(other / "test"), 0700u);
    EXPECT_EQ(Mode(other / "test" / "caisse.db"), 0600u);
    ASSERT_FALSE(store::CloseDB(*st));

    // A file made before by a laxer program is tightened when opened.
    ::chmod((other / "copie.db").c_str(), 0644);
    auto again = store::OpenDB(other.path().string());
    ASSERT_TRUE(again);
    ASSERT_FALSE(store::CloseDB(**again));
    EXPECT_EQ(Mode(other / "caisse.db"), 0600u);
}

// The writes and syncs of every file the engine opens, in order, through a
// layer over the default file system. A recorded file keeps the real one's
// bytes at its start (so that the real methods work on it unchanged), then its
// name and its real methods.
struct FileEvent {
    std::string path;
    bool sync = false;
};
struct Recorded {
    const char* name = nullptr;
    const sqlite3_io_methods* real = nullptr;
};
std::mutex eventsMu;
std::vector<FileEvent> events;
sqlite3_vfs* baseVfs = nullptr;
// The recording methods made for each kind of file (the engine has several).
std::map<const sqlite3_io_methods*, sqlite3_io_methods> recordingMethods;

Recorded& Extra(sqlite3_file* f) {
    return *reinterpret_cast<Recorded*>(reinterpret_cast<char*>(f) + baseVfs->szOsFile);
}

void Record(sqlite3_file* f, bool sync) {
    std::lock_guard lk(eventsMu);
    events.push_back({Extra(f).name != nullptr ? Extra(f).name : "", sync});
}

int RecordingWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 off) {
    Record(f, false);
    return Extra(f).real->xWrite(f, data, n, off);
}

int RecordingSync(sqlite3_file* f, int flags) {
    Record(f, true);
    return Extra(f).real->xSync(f, flags);
}

int RecordingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    const int rc = baseVfs->xOpen(baseVfs, name, f, flags, outFlags);
    if (rc == SQLITE_OK && f->pMethods != nullptr) {
        std::lock_guard lk(eventsMu);
        auto [it, added] = recordingMethods.try_emplace(f->pMethods, *f->pMethods);
        if (added) {
            it->second.xWrite = RecordingWrite;
            it->second.xSync = RecordingSync;
        }
        Extra(f) = Recorded{name, f->pMethods};  // the name stays valid until the file closes
        f->pMethods = &it->second;
    }
    return rc;
}

// In the write-ahead log, a commit is the frames appended to the log: unless
// the log reaches the disk before COMMIT returns, a power cut loses a sale the
// till has already numbered and printed.
TEST_F(FilesTest, CommitSyncsTheLogBeforeItReturns) {
    Exec("INSERT INTO pdv (pv_id, pv_bloque) VALUES (1, 0); INSERT INTO ticket_counter VALUES (1, 0)");
    ASSERT_FALSE(store::CloseDB(*s));
    baseVfs = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs recording = *baseVfs;
    recording.zName = "caisse-recording";
    recording.szOsFile = baseVfs->szOsFile + static_cast<int>(sizeof(Recorded));
    recording.xOpen = RecordingOpen;
    ASSERT_EQ(sqlite3_vfs_register(&recording, 1), SQLITE_OK);

    auto opened = store::OpenDB(dir.path().string());
    ASSERT_TRUE(opened);
    s = *opened;
    // Reads that open the log come before the sale.
    ASSERT_FALSE(s->DB()->ExecScript("SELECT COUNT(*) FROM vente"));
    {
        std::lock_guard lk(eventsMu);
        events.clear();
    }
    vente::Model sale;
    sale.PdvID = 1;
    sale.Date = support::Now();
    auto ticket = s->PostLocalVente(sale, {}, 0);
    std::vector<FileEvent> during;
    {
        std::lock_guard lk(eventsMu);
        during = events;
    }
    ASSERT_FALSE(store::CloseDB(*s));
    sqlite3_vfs_unregister(&recording);
    ASSERT_TRUE(ticket) << ticket.error().message();

    int writes = 0;
    bool syncedAfterLastWrite = false;
    for (const FileEvent& e : during) {
        if (!e.path.ends_with("/caisse.db-wal")) {
            continue;
        }
        if (e.sync) {
            syncedAfterLastWrite = writes > 0;
        } else {
            ++writes;
            syncedAfterLastWrite = false;
        }
    }
    EXPECT_GT(writes, 0);
    EXPECT_TRUE(syncedAfterLastWrite);
}

}  // namespace
