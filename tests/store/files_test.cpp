// The database file as a file: its copies, its modes and the durability of
// its commits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "core/cfg/config.h"
#include "fixture.h"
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

// A process that dies in the middle of a large write leaves changed pages in
// the file and the pages before them in a hot journal. A byte copy of the file
// alone is torn; a copy through SQLite rolls the journal back first.
TEST_F(FilesTest, MovingTheDataFolderCopiesOnlyCommittedData) {
    Exec("CREATE TABLE bulk (n INTEGER, t TEXT)");
    ASSERT_FALSE(
        s->DB()->ExecScript("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 4000) "
                            "INSERT INTO bulk SELECT n, printf('%0200d', n) FROM k"));
    testsupport::TempDir conf;
    ConfigHome home(conf.path());
    ASSERT_FALSE(cfg::SaveConfig({"1", dir.path().string(), ""}));

    // The store is open (and has installed its copier) when the writer dies.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "caisse.db").c_str(), &db);
        const int rc =
            sqlite3_exec(db, "PRAGMA cache_size=10; BEGIN; UPDATE bulk SET t = 'changé';", nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 1);  // no rollback, no close
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(dir / "caisse.db-journal"));

    // What a byte copy of the file alone holds.
    testsupport::TempDir bytes;
    ASSERT_FALSE(support::files::CopyFile(dir / "caisse.db", bytes / "caisse.db"));
    EXPECT_GT(Count(bytes / "caisse.db", "SELECT COUNT(*) FROM bulk WHERE t = 'changé'"), 0);

    testsupport::TempDir elsewhere;
    const fs::path moved = elsewhere / "ailleurs";
    const Error err = cfg::SetDataPath(moved.string(), cfg::GetDefaultPreferences());
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(Count(moved / "caisse.db", "SELECT COUNT(*) FROM bulk WHERE t = 'changé'"), 0);
    EXPECT_EQ(Count(moved / "caisse.db", "SELECT COUNT(*) FROM bulk"), 4000);
    EXPECT_FALSE(fs::exists(moved / "caisse.db-journal"));
    EXPECT_FALSE(fs::exists(moved / "caisse.db.copie"));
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
// password digests: it, its journal, its copies and the folders the store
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
        EXPECT_EQ(Mode(other / "caisse.db-journal"), 0600u);
        ASSERT_FALSE(tx->End({}));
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

// The deletions of files that the engine asks for, with whether it asked for
// the folder to be flushed after each.
std::mutex deletesMu;
std::vector<std::pair<std::string, int>> deletes;
sqlite3_vfs* baseVfs = nullptr;

int RecordingDelete(sqlite3_vfs*, const char* path, int dirSync) {
    {
        std::lock_guard lk(deletesMu);
        deletes.emplace_back(path, dirSync);
    }
    return baseVfs->xDelete(baseVfs, path, dirSync);
}

// In the rollback journal, a commit is the deletion of the journal: unless the
// folder is flushed after it, a power cut can bring the journal back and the
// next opening rolls the committed sale back.
TEST_F(FilesTest, CommitFlushesTheJournalDeletionToDisk) {
    Exec("INSERT INTO pdv (pv_id, pv_bloque) VALUES (1, 0); INSERT INTO ticket_counter VALUES (1, 0)");
    ASSERT_FALSE(store::CloseDB(*s));
    baseVfs = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs recording = *baseVfs;
    recording.zName = "caisse-recording";
    recording.xDelete = RecordingDelete;
    ASSERT_EQ(sqlite3_vfs_register(&recording, 1), SQLITE_OK);

    auto opened = store::OpenDB(dir.path().string());
    ASSERT_TRUE(opened);
    s = *opened;
    vente::Model sale;
    sale.PdvID = 1;
    sale.Date = support::Now();
    auto ticket = s->PostLocalVente(sale, {}, 0);
    ASSERT_FALSE(store::CloseDB(*s));
    sqlite3_vfs_unregister(&recording);
    ASSERT_TRUE(ticket) << ticket.error().message();

    std::lock_guard lk(deletesMu);
    const std::string journal = (dir / "caisse.db-journal").string();
    int journalDeletes = 0;
    for (const auto& [path, dirSync] : deletes) {
        if (path == journal) {
            ++journalDeletes;
            EXPECT_EQ(dirSync, 1);
        }
    }
    EXPECT_GE(journalDeletes, 1);
}

}  // namespace
