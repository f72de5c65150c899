// Start-up's view of database files: what counts as damage, and the unsent
// sales that crash copies give back.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "data/db/schema.h"
#include "data/store/recover.h"
#include "fixture.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using storetest::StoreTest;
using support::Error;

// A database file with the current schema, written outside the live store.
void MakeFile(const fs::path& file, std::string_view script) {
    auto db = store::sql::DB::Open(file.string());
    ASSERT_FALSE(db->ExecScript(db::InitSQL));
    ASSERT_FALSE(store::MigrateDB(*db));
    auto err = db->ExecScript(script);
    ASSERT_FALSE(err) << err.message();
    ASSERT_FALSE(db->Close());
}

// Read-only, so that a missing file is not made.
int64_t CountIn(const fs::path& file, const std::string& query) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << file;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    int64_t n = -1;
    if (sqlite3_step(st) == SQLITE_ROW) {
        n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// A crash copy left by an earlier start: two finished sales of point of sale 7
// not yet uploaded (tickets 41 and 42, lines included), a parked basket, and
// counters ahead of anything the server knows.
constexpr std::string_view kCopyContent =
    "INSERT INTO vente (v_id, v_pdv, v_client, v_date, v_total, v_caisse, v_faitpar, v_ticket, v_mp_esp) VALUES "
    "(5, 7, 100, '2026-03-02 10:00:00', 350, 2, 9, 41, 350), (6, 7, 101, '2026-03-02 10:05:00', 120, 2, 9, 42, 120),"
    "(8, 7, 102, '2026-03-02 10:07:00', NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO vente_d (vd_vid, vd_produit, vd_code, vd_qte, vd_prix, vd_part, vd_remise, vd_remisepourcent, "
    "vd_partpourcent) VALUES (5, 1, 'A1', 2, 100, 0, NULL, NULL, 0), (5, 2, 'B2', 1, 150, 0, 10, NULL, 0),"
    "(6, 3, 'C3', 1, 120, 0, NULL, NULL, 0), (8, 1, 'A1', 1, 100, 0, NULL, NULL, 0);"
    "INSERT INTO ticket_counter VALUES (7, 44), (8, 5);";

class RecoverTest : public StoreTest {
protected:
    fs::path Copy() const { return dir / "crash_caisse.db"; }
    std::string Live() const { return (dir / "caisse.db").string(); }
};

TEST_F(RecoverTest, UnsentSalesComeIntoTheLiveFileAndLeaveTheCopy) {
    MakeFile(Copy(), kCopyContent);
    Exec("INSERT INTO ticket_counter VALUES (7, 3)");

    auto got = store::RecoverCrashCopies(dir.path().string(), Live());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].err) << got[0].err.message();
    EXPECT_EQ(got[0].sales, 2);
    EXPECT_EQ(got[0].file, Copy().string());

    // Finished sales with their own ticket numbers and lines, ready for the upload.
    EXPECT_EQ(Text("SELECT group_concat(v_ticket || ':' || v_total || ':' || v_caisse, ',') FROM (SELECT * FROM vente "
                   "ORDER BY v_ticket)"),
              "41:350:2,42:120:2");
    EXPECT_EQ(Text("SELECT group_concat(vd_code || 'x' || vd_qte || '@' || vd_prix || '-' || IFNULL(vd_remise, ''), "
                   "',') FROM (SELECT vd_code, vd_qte, vd_prix, vd_remise FROM vente_d JOIN vente ON vd_vid = v_id "
                   "ORDER BY v_ticket, vd_id)"),
              "A1x2@100-,B2x1@150-10,C3x1@120-");
    // The counters never fall below what the copy knew.
    EXPECT_EQ(Text("SELECT group_concat(pv_id || '=' || last_ticket, ',') FROM ticket_counter"), "7=44,8=5");
    // The copy keeps only what was not sent: the parked basket.
    EXPECT_EQ(CountIn(Copy(), "SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 0);
    EXPECT_EQ(CountIn(Copy(), "SELECT COUNT(*) FROM vente_d"), 1);

    // The next start finds nothing more to bring back.
    EXPECT_TRUE(store::RecoverCrashCopies(dir.path().string(), Live()).empty());
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente"), 2);
}

// The import and the removal from the copy are two steps: when the removal did
// not happen, the next start removes the sales without importing them again.
TEST_F(RecoverTest, SalesAlreadyImportedAreNotImportedTwice) {
    MakeFile(Copy(), kCopyContent);
    const fs::path kept = dir / "kept.db";
    ASSERT_FALSE(store::sql::Backup(Copy().string(), kept.string()));
    ASSERT_EQ(store::RecoverCrashCopies(dir.path().string(), Live()).size(), 1u);
    ASSERT_EQ(Int("SELECT COUNT(*) FROM vente"), 2);

    // The copy as it was before the removal.
    fs::remove(Copy());
    fs::rename(kept, Copy());
    // Nothing imported, nothing failed: nothing to report.
    EXPECT_TRUE(store::RecoverCrashCopies(dir.path().string(), Live()).empty());
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente"), 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente_d"), 3);
    EXPECT_EQ(CountIn(Copy(), "SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 0);
}

// A copy whose sales cannot be removed (a damaged copy, here a trigger that
// refuses the deletion) keeps them for good: once imported, it is renamed out
// of recovery's reach, and no later start brings its sales back, across their
// upload, a reference-data refresh and the start's migration. A copy that an
// earlier version left in place after importing its sales (with or without a
// record of the import) is renamed at the next start, which imports nothing
// and counts nothing.
TEST_F(RecoverTest, SalesTheCopyKeepsAreImportedOnceEver) {
    enum class Before { None, RecordedAndUploaded, ImportedWithoutRecord };
    struct Case {
        const char* name;
        Before before;
    };
    const Case cases[] = {
        {"the copy refuses the deletion", Before::None},
        {"an earlier version recorded the import, the upload followed, the copy stayed", Before::RecordedAndUploaded},
        {"an earlier version imported the sales without a record, the copy stayed", Before::ImportedWithoutRecord},
    };
    const fs::path aside = dir / "imported_crash_caisse.db";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DROP TABLE IF EXISTS recovered_sale; DELETE FROM vente_d; DELETE FROM vente; DELETE FROM ticket_counter");
        for (const fs::path& f : {Copy(), aside}) {
            fs::remove(f);
            ASSERT_FALSE(store::sql::RemoveCompanions(f.string()));
        }
        MakeFile(Copy(), std::string(kCopyContent) +
                             "CREATE TRIGGER keep BEFORE DELETE ON vente BEGIN SELECT RAISE(ABORT, 'refusé'); END;");

        auto first = store::RecoverCrashCopies(dir.path().string(), Live());
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].sales, 2);
        EXPECT_EQ(first[0].err.message().rfind("suppression dans la copie : ", 0), 0u) << first[0].err.message();
        EXPECT_NE(first[0].err.message().find(aside.string()), std::string::npos) << first[0].err.message();
        EXPECT_EQ(Int("SELECT COUNT(*) FROM vente"), 2);
        // The copy, its sales still in it, is kept under a name recovery does not read.
        EXPECT_TRUE(store::CrashCopies(dir.path().string()).empty());
        EXPECT_EQ(CountIn(aside, "SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 2);

        if (c.before != Before::None) {
            // The folder as the earlier version left it.
            std::error_code ec;
            fs::rename(aside, Copy(), ec);
            if (c.before == Before::RecordedAndUploaded) {
                Exec("DELETE FROM vente_d; DELETE FROM vente");
            } else {
                Exec("DROP TABLE recovered_sale");
            }
            auto next = store::RecoverCrashCopies(dir.path().string(), Live());
            ASSERT_EQ(next.size(), 1u);
            EXPECT_EQ(next[0].sales, 0);
            EXPECT_EQ(next[0].err.message().rfind("suppression dans la copie : ", 0), 0u) << next[0].err.message();
            EXPECT_EQ(Int("SELECT COUNT(*) FROM vente"), c.before == Before::RecordedAndUploaded ? 0 : 2);
            EXPECT_TRUE(store::CrashCopies(dir.path().string()).empty());
        }
        EXPECT_EQ(Text("SELECT group_concat(rs_copy || ':' || rs_pdv || ':' || rs_caisse || ':' || rs_ticket || ':' || "
                       "rs_date, ',') FROM (SELECT * FROM recovered_sale ORDER BY rs_ticket)"),
                  "crash_caisse.db:7:2:41:2026-03-02 10:00:00,crash_caisse.db:7:2:42:2026-03-02 10:05:00");

        // The upload sends the sales and deletes them from the live file; a
        // refresh of the reference data and a new start follow.
        Exec(
            "DELETE FROM vente_d WHERE vd_vid IN (SELECT v_id FROM vente WHERE v_ticket NOT NULL);"
            "DELETE FROM vente WHERE v_ticket NOT NULL");
        ASSERT_FALSE(s->DeleteTables());
        Exec(db::InitSQL);
        ASSERT_FALSE(s->Migrate());

        for (int start = 0; start < 2; ++start) {
            EXPECT_TRUE(store::RecoverCrashCopies(dir.path().string(), Live()).empty());
            EXPECT_EQ(Int("SELECT COUNT(*) FROM vente"), 0);
            EXPECT_EQ(Int("SELECT COUNT(*) FROM vente_d"), 0);
        }
        EXPECT_EQ(CountIn(aside, "SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 2);
        EXPECT_EQ(Text("SELECT group_concat(pv_id || '=' || last_ticket, ',') FROM ticket_counter"), "7=44,8=5");
    }
}

// A live file set aside as the crash copy (a damaged file, here one that also
// refuses the deletion) gives back once the sales it never uploaded, those it
// had imported from an earlier copy included, and never the ones it uploaded.
TEST_F(RecoverTest, ASetAsideLiveFileGivesBackItsUnsentSalesOnce) {
    MakeFile(Copy(), std::string(kCopyContent) +
                         "CREATE TRIGGER keep BEFORE DELETE ON vente BEGIN SELECT RAISE(ABORT, 'refusé'); END;");
    ASSERT_EQ(store::RecoverCrashCopies(dir.path().string(), Live()).size(), 1u);
    // Ticket 41 is uploaded, 42 is not; the till sells ticket 45.
    Exec(
        "DELETE FROM vente_d WHERE vd_vid IN (SELECT v_id FROM vente WHERE v_ticket = 41);"
        "DELETE FROM vente WHERE v_ticket = 41;"
        "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_caisse, v_faitpar, v_ticket, v_mp_esp) VALUES "
        "(7, 103, '2026-03-03 09:00:00', 80, 2, 9, 45, 80);"
        "CREATE TRIGGER keep BEFORE DELETE ON vente BEGIN SELECT RAISE(ABORT, 'refusé'); END;");
    ASSERT_FALSE(store::CloseDB(*s));
    ASSERT_FALSE(store::SaveErrorDBFile(dir.path().string()));
    auto opened = store::OpenDB(dir.path().string());
    ASSERT_TRUE(opened) << opened.error().message();
    s = *opened;
    ASSERT_FALSE(s->Migrate());

    auto got = store::RecoverCrashCopies(dir.path().string(), Live());
    EXPECT_EQ(Text("SELECT group_concat(v_ticket) FROM (SELECT v_ticket FROM vente ORDER BY v_ticket)"), "42,45");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].file, Copy().string());
    EXPECT_EQ(got[0].sales, 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente_d"), 1);
    // Both files are kept, under free names recovery does not read.
    EXPECT_TRUE(store::CrashCopies(dir.path().string()).empty());
    EXPECT_EQ(CountIn(dir / "imported_crash_caisse.db", "SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 2);
    EXPECT_EQ(CountIn(dir / "imported_crash_caisse-2.db", "SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL"), 2);
    EXPECT_TRUE(store::RecoverCrashCopies(dir.path().string(), Live()).empty());
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vente"), 2);
    EXPECT_EQ(Text("SELECT group_concat(pv_id || '=' || last_ticket, ',') FROM ticket_counter"), "7=45,8=5");
}

// Every crash copy of the folder is read, older ones included; one that cannot
// be read says so and stops nothing.
TEST_F(RecoverTest, EveryCopyIsReadAndAnUnreadableOneIsReported) {
    MakeFile(dir / "crash_caisse-2.db",
             "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_caisse, v_ticket) VALUES "
             "(7, 1, '2026-03-01 09:00:00', 10, 2, 12); INSERT INTO ticket_counter VALUES (7, 12)");
    std::ofstream(Copy(), std::ios::binary) << std::string(4096, 'x');
    EXPECT_EQ(store::CrashCopies(dir.path().string()),
              (std::vector<std::string>{(dir / "crash_caisse-2.db").string(), Copy().string()}));

    auto got = store::RecoverCrashCopies(dir.path().string(), Live());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].err) << got[0].err.message();
    EXPECT_EQ(got[0].sales, 1);
    EXPECT_TRUE(got[1].err.Is(store::sql::ErrDamaged)) << got[1].err.message();
    EXPECT_EQ(got[1].sales, 0);
    EXPECT_EQ(Int("SELECT last_ticket FROM ticket_counter WHERE pv_id = 7"), 12);
}

// Only SQLite's verdict makes a file damaged: its damage codes, or a failed
// integrity check when the failure is of no known kind.
TEST_F(RecoverTest, OnlySQLitesVerdictIsDamage) {
    const fs::path garbage = dir / "garbage.db";
    std::ofstream(garbage, std::ios::binary) << std::string(4096, 'x');
    auto opened = store::sql::DB::Open(garbage.string());
    const Error notADB = opened->ExecScript("SELECT 1 FROM sqlite_master");
    opened->Close();
    ASSERT_TRUE(notADB.Is(store::sql::ErrDamaged)) << notADB.message();

    const Error other = Error::New("PRAGMA user_version incoherent: 999");
    struct Case {
        const char* name;
        Error failure;
        fs::path file;
        bool damaged;
    };
    const Case cases[] = {
        {"not a database", notADB, garbage, true},
        {"unknown failure, file fails its check", other, garbage, true},
        {"unknown failure, sound file", other, Live(), false},
        {"full disk", support::Errorf("x: %w", store::sql::ErrFull), garbage, false},
        {"read-only", support::Errorf("x: %w", store::sql::ErrReadOnly), garbage, false},
        {"busy", support::Errorf("x: %w", store::sql::ErrBusy), garbage, false},
        {"disk failure", support::Errorf("x: %w", store::sql::ErrIO), garbage, false},
        {"cannot open", support::Errorf("x: %w", store::sql::ErrCantOpen), garbage, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store::IsDamaged(c.failure, c.file.string()), c.damaged) << c.name;
    }
}

}  // namespace
