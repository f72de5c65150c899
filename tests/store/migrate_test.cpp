/*
 * Exercises the till's database file through its life: creation, migration to version 10, being
 * set aside after a crash, reset, and replacement by a test database. The migration tests open a
 * store on which the schema script alone has run, plant rows, a version or an obstacle, call
 * Migrate, then read user_version, the column lists and the converted rows. The later tests keep a
 * transaction or a lease on the current handle, start ResetDB or OpenTestDB in another thread, and
 * wait for closed() before checking that the call blocks until the holder lets go.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "data/db/schema.h"
#include "fixture.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using storetest::kQuietPeriod;
using storetest::StoreTest;
using storetest::WaitUntil;
using support::Error;

// Fields not set here keep the model's defaults, so a test states just what its sale depends on.
vente::Model Sale(int64_t pdv, int64_t client, int64_t total) {
    vente::Model v;
    v.PdvID = pdv;
    v.ClientID = client;
    v.Total = total;
    return v;
}

// "name type" of each column of a table, joined by commas.
std::string Columns(store::sql::DB& db, const std::string& table) {
    std::string out;
    auto err = db.Query("SELECT name, type FROM pragma_table_info(?)", {table}, [&](const store::sql::Stmt& st) {
        std::string name, type;
        auto e = st.Scan(store::sql::Col("name", name), store::sql::Col("type", type));
        out += (out.empty() ? "" : ",") + name + " " + type;
        return e;
    });
    EXPECT_FALSE(err) << err.message();
    return out;
}

int64_t Version(store::sql::DB& db) {
    // A value no test here expects: a failed read then also fails the caller's comparison. -1
    // would not do, since it is a version one test stores on purpose.
    int64_t v = -999;
    auto err = db.QueryRow("PRAGMA user_version", {}, [&](const store::sql::Stmt& st) { return st.Read(0, v); });
    EXPECT_FALSE(err) << err.message();
    return v;
}

// A store freshly opened (schema script run, no migration yet).
std::shared_ptr<store::Sqlco> Open(const fs::path& dir) {
    // Returns null when opening fails. The ASSERT macros need a function returning void, so the
    // failure is recorded here with EXPECT and callers check the pointer before they use it.
    auto s = store::OpenDB(dir.string());
    EXPECT_TRUE(s) << s.error().message();
    return s ? *s : nullptr;
}

// Compares the tables before and after migration. The schema script alone leaves version 0 and a
// vente_d of eight columns; the entries add two more and turn the REAL amounts of vente into
// INTEGER.
TEST(Migrate, NewFileGoesThroughEveryEntryToVersion10) {
    testsupport::TempDir dir;
    auto s = Open(dir.path());
    ASSERT_TRUE(s);
    EXPECT_TRUE(fs::exists(dir / "caisse.db"));
    EXPECT_EQ(Version(*s->DB()), 0);
    EXPECT_EQ(Columns(*s->DB(), "vente_d"),
              "vd_id INTEGER,vd_vid INTEGER,vd_produit INTEGER,vd_qte INTEGER,vd_prix INTEGER,vd_part INTEGER,"
              "vd_remise INTEGER,vd_partpourcent INTEGER");

    ASSERT_FALSE(s->Migrate());
    EXPECT_EQ(Version(*s->DB()), 10);
    EXPECT_EQ(Columns(*s->DB(), "vente"),
              "v_id INTEGER,v_pdv INTEGER,v_client INTEGER,v_date DATETIME,v_total INTEGER,v_rendu INTEGER,"
              "v_caisse INTEGER,v_faitpar INTEGER,v_ticket INTEGER,v_mp_esp INTEGER,v_mp_chq INTEGER,"
              "v_mp_cb INTEGER,v_mp_autre INTEGER,v_mp_r1 INTEGER,v_mp_r2 INTEGER,v_mp_r3 INTEGER,"
              "v_mp_r4 INTEGER,v_total_reel INTEGER");
    // The column entry 7 adds, vd_pcode, is no longer in the table at version 10; the list ends
    // with vd_code.
    EXPECT_EQ(Columns(*s->DB(), "vente_d"),
              "vd_id INTEGER,vd_vid INTEGER,vd_produit INTEGER,vd_qte INTEGER,vd_prix INTEGER,vd_part INTEGER,"
              "vd_remise INTEGER,vd_partpourcent INTEGER,vd_remisepourcent INTEGER,vd_code TEXT");
    EXPECT_EQ(Columns(*s->DB(), "ticket_counter"), "pv_id INTEGER,last_ticket INTEGER");
    // Starts at -1 so that a count which was not read cannot pass for the expected zero.
    int64_t counters = -1;
    ASSERT_FALSE(s->DB()->QueryRow("SELECT COUNT(*) FROM ticket_counter", {},
                                   [&](const store::sql::Stmt& st) { return st.Read(0, counters); }));
    // The counters are filled from the rows of pdv, and a new file has none.
    EXPECT_EQ(counters, 0);

    // Again on the migrated file: no entry runs, the version is written again.
    ASSERT_FALSE(s->DB()->ExecScript("PRAGMA user_version=10"));
    EXPECT_FALSE(s->Migrate());
    EXPECT_EQ(Version(*s->DB()), 10);

    // Opening the migrated file again: the script creates nothing, vente keeps its INTEGER columns.
    ASSERT_FALSE(store::CloseDB(*s));
    auto again = Open(dir.path());
    ASSERT_TRUE(again);
    // The script's own vente has REAL amounts, so finding that type here would mean the table had
    // been made anew on opening.
    EXPECT_EQ(Columns(*again->DB(), "vente").find("REAL"), std::string::npos);
    EXPECT_FALSE(again->Migrate());
    store::CloseDB(*again);
}

TEST(Migrate, VersionOutOfRangeIsRefusedAndNothingChanges) {
    // The two values lie just outside the accepted range of 0 to 10, one above the last migration
    // and one below a new file.
    for (int v : {11, -1}) {
        testsupport::TempDir dir;
        auto s = Open(dir.path());
        ASSERT_TRUE(s);
        ASSERT_FALSE(s->DB()->ExecScript("PRAGMA user_version=" + std::to_string(v)));
        // The 0 in the prefix is not the version in the file. That one comes at the end of the
        // message.
        EXPECT_EQ(s->Migrate().message(),
                  "getting user_version 0, migration 10: PRAGMA user_version incoherent: " + std::to_string(v));
        EXPECT_EQ(Version(*s->DB()), v);
        // The REAL type shows that the entry which rebuilds vente did not run.
        EXPECT_NE(Columns(*s->DB(), "vente").find("v_total REAL"), std::string::npos);
        store::CloseDB(*s);
    }
}

TEST(Migrate, OldSalesAreCarriedForward) {
    testsupport::TempDir dir;
    auto s = Open(dir.path());
    ASSERT_TRUE(s);
    // The amounts have decimals on both sides of one half, to tell truncation from rounding, and
    // the second point of sale has a NULL ticket number.
    ASSERT_FALSE(s->DB()->ExecScript(
        "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (1, 0, 40), (2, 0, NULL);"
        "INSERT INTO vente (v_id, v_pdv, v_client, v_date, v_total, v_rendu, v_ticket, v_mp_esp, v_total_reel) "
        "VALUES (5, 1, 9, '2024-01-02 10:00:00+01:00', 12.75, 0.5, 41, 13.25, 20.99);"
        "INSERT INTO vente_d (vd_vid, vd_produit, vd_qte) VALUES (5, 100, 2), (5, 101, 1);"));
    ASSERT_FALSE(s->Migrate());

    std::string got;
    ASSERT_FALSE(s->DB()->QueryRow(
        "SELECT v_id || '|' || v_total || '|' || typeof(v_total) || '|' || v_rendu || '|' || v_mp_esp || '|' || "
        "v_total_reel || '|' || v_ticket || '|' || v_date FROM vente",
        {}, [&](const store::sql::Stmt& st) { return st.Read(0, got); }));
    // Amounts lose their decimals and are not rounded: 12.75 becomes 12, 0.5 becomes 0, 13.25
    // becomes 13 and 20.99 becomes 20. typeof looks at the stored value, not at the declared
    // column type. The ticket number and the date, with its offset, come through unchanged.
    EXPECT_EQ(got, "5|12|integer|0|13|20|41|2024-01-02 10:00:00+01:00");

    // quote() keeps an empty text and a NULL apart. Without it, joining a NULL would make the
    // whole row NULL and group_concat would skip it.
    ASSERT_FALSE(
        s->DB()->QueryRow("SELECT group_concat(quote(vd_code) || ':' || quote(vd_remisepourcent)) FROM vente_d", {},
                          [&](const store::sql::Stmt& st) { return st.Read(0, got); }));
    EXPECT_EQ(got, "'':NULL,'':NULL");

    // Each row of pdv gives one counter: ticket 40 is copied as it stands and the NULL becomes 0,
    // so the count can start from there.
    ASSERT_FALSE(s->DB()->QueryRow("SELECT group_concat(pv_id || ',' || last_ticket, ';') FROM ticket_counter", {},
                                   [&](const store::sql::Stmt& st) { return st.Read(0, got); }));
    EXPECT_EQ(got, "1,40;2,0");

    // New sales continue after the copied ids.
    auto id = s->CreateTempVente(metier::Client{});
    ASSERT_TRUE(id);
    // The highest id carried over is 5. The rebuilt table has to go on from it, or a new sale
    // could take the id of an old one.
    EXPECT_EQ(*id, 6);
    store::CloseDB(*s);
}

TEST(Migrate, FailedEntryRecordsTheEntriesBeforeItAndALaterRunGoesOn) {
    testsupport::TempDir dir;
    auto s = Open(dir.path());
    ASSERT_TRUE(s);
    // Entry 2 will succeed, entry 7 will fail: the column it adds is already there.
    ASSERT_FALSE(s->DB()->ExecScript("ALTER TABLE vente_d ADD COLUMN vd_pcode TEXT"));
    EXPECT_EQ(
        s->Migrate().message(),
        "applying DB migration 7 'ALTER TABLE vente_d ADD COLUMN vd_pcode TEXT': duplicate column name: vd_pcode");
    // The version recorded is the number of the last entry that succeeded, not the failing number
    // less one, so it is 2 here and not 6.
    EXPECT_EQ(Version(*s->DB()), 2);
    // The work of entry 2 stays in the file although a later entry of the same run failed.
    EXPECT_NE(Columns(*s->DB(), "vente_d").find("vd_remisepourcent"), std::string::npos);

    // An entry that fails inside its own transaction: a leftover vente_old stops
    // entry 9 once 7 and 8 have run.
    ASSERT_FALSE(s->DB()->ExecScript("ALTER TABLE vente_d DROP COLUMN vd_pcode; CREATE TABLE vente_old (x INTEGER)"));
    const Error err = s->Migrate();
    // rfind with position 0 tests how the message begins. The entry's SQL runs over several lines,
    // so its start and the database's own complaint are checked separately.
    EXPECT_EQ(err.message().rfind("applying DB migration 9 'BEGIN TRANSACTION;\nALTER TABLE vente RENAME TO "
                                  "vente_old;",
                                  0),
              0u)
        << err.message();
    EXPECT_NE(err.message().find("': there is already another table or index with this name: vente_old"),
              std::string::npos)
        << err.message();
    // This run began after version 2. Entries 7 and 8 were applied and recorded before 9 failed.
    EXPECT_EQ(Version(*s->DB()), 8);
    EXPECT_NE(Columns(*s->DB(), "vente").find("v_total REAL"), std::string::npos);
    EXPECT_NE(Columns(*s->DB(), "vente_d").find("vd_code TEXT"), std::string::npos);

    // The connection that ran the entry went back to the pool outside any
    // transaction; once the obstacle is gone the next start goes on from entry 9.
    {
        // The block gives the lease back before Migrate runs again.
        auto lease = s->DB()->Acquire();
        ASSERT_TRUE(lease);
        EXPECT_FALSE((*lease)->InTransaction());
        ASSERT_FALSE((*lease)->ExecScript("DROP TABLE vente_old"));
    }
    const Error last = s->Migrate();
    EXPECT_FALSE(last) << last.message();
    EXPECT_EQ(Version(*s->DB()), 10);
    EXPECT_NE(Columns(*s->DB(), "vente").find("v_total INTEGER"), std::string::npos);
    store::CloseDB(*s);
}

// A store that was not opened answers with errors: CloseDB with ErrDBNil, Migrate with the same
// text behind its usual prefix, and CountVentes with its own kind of error.
TEST(CloseDB, WithoutHandleGivesDBNil) {
    store::Sqlco s;
    EXPECT_TRUE(store::CloseDB(s).Is(store::ErrDBNil));
    EXPECT_EQ(store::CloseDB(s).message(), "DB nil");
    EXPECT_EQ(s.Migrate().message(), "getting user_version 0, migration 10: DB nil");
    EXPECT_TRUE(s.CountVentes(1).error().Is(store::ErrCountVentes));
}

// The newest copy takes the plain name, and the one that held it moves to the next free number,
// counting from 2. After three rounds "third" has the plain name, "first" is -2 and "second" is
// -3, so higher numbers are more recent. Plain words do as file contents because the database is
// moved without being opened.
TEST(SaveErrorDBFile, KeepsEveryEarlierCrashCopy) {
    testsupport::TempDir dir;
    ASSERT_FALSE(support::files::WriteFileAtomic(dir / "caisse.db", "first"));
    ASSERT_FALSE(store::SaveErrorDBFile(dir.path().string()));
    ASSERT_FALSE(support::files::WriteFileAtomic(dir / "caisse.db", "second"));
    ASSERT_FALSE(store::SaveErrorDBFile(dir.path().string()));
    ASSERT_FALSE(support::files::WriteFileAtomic(dir / "caisse.db", "third"));
    ASSERT_FALSE(store::SaveErrorDBFile(dir.path().string()));

    EXPECT_FALSE(fs::exists(dir / "caisse.db"));
    EXPECT_EQ(support::files::ReadFile(dir / "crash_caisse.db").value_or(""), "third");
    EXPECT_EQ(support::files::ReadFile(dir / "crash_caisse-2.db").value_or(""), "first");
    EXPECT_EQ(support::files::ReadFile(dir / "crash_caisse-3.db").value_or(""), "second");

    const Error err = store::SaveErrorDBFile(dir.path().string());
    // The path of the temporary folder changes from run to run, so the start and the end of the
    // message are checked apart from it.
    EXPECT_EQ(err.message().rfind("échec rename fichier DB: rename ", 0), 0u) << err.message();
    EXPECT_NE(err.message().find(": no such file or directory"), std::string::npos) << err.message();
    // The copy is set aside before the missing file is noticed: nothing is lost.
    EXPECT_EQ(support::files::ReadFile(dir / "crash_caisse-4.db").value_or(""), "third");
}

// The write-ahead log holds committed sales the file lacks: a crash copy keeps
// its own, and none is left under the name of the next database.
TEST(SaveErrorDBFile, TakesTheLogAlong) {
    testsupport::TempDir dir;
    for (const char* round : {"first", "second"}) {
        ASSERT_FALSE(support::files::WriteFileAtomic(dir / "caisse.db", round));
        // SQLite finds a log by the database's name followed by -wal. When a copy is renamed, its
        // log has to follow under the matching name or its sales are no longer found.
        ASSERT_FALSE(support::files::WriteFileAtomic(dir / "caisse.db-wal", std::string("log of ") + round));
        ASSERT_FALSE(support::files::WriteFileAtomic(dir / "caisse.db-shm", "index"));
        ASSERT_FALSE(store::SaveErrorDBFile(dir.path().string()));
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_FALSE(fs::exists(dir / (std::string("caisse.db") + suffix))) << suffix;
        }
    }
    EXPECT_EQ(support::files::ReadFile(dir / "crash_caisse.db-wal").value_or(""), "log of second");
    EXPECT_EQ(support::files::ReadFile(dir / "crash_caisse-2.db-wal").value_or(""), "log of first");
    // The -shm file is an index that SQLite rebuilds from the log, so it is removed and not kept
    // with the copy.
    EXPECT_FALSE(fs::exists(dir / "crash_caisse.db-shm"));
}

class StoreFileTest : public StoreTest {};

TEST_F(StoreFileTest, DeleteTablesStopsAtTheFirstMissingTable) {
    Exec("DROP TABLE code");
    const Error err = s->DeleteTables();
    EXPECT_EQ(err.message(), "erreur lors de la suppression des données dans la table code: no such table: code");
    // pdv and client come before code in the deletion order and are gone; produit and stock come
    // after it and remain. The tables dropped before the failure are not brought back.
    EXPECT_EQ(Text("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                   "('pdv', 'client', 'produit', 'stock') ORDER BY name)"),
              "produit,stock");

    // Running the schema script again puts back the missing tables and accepts those still there,
    // so the second deletion meets no gap.
    ASSERT_FALSE(s->DB()->ExecScript(db::InitSQL));
    EXPECT_FALSE(s->DeleteTables());
    // The sales, their lines and the ticket counters are not among the tables deleted. The filter
    // hides the tables SQLite keeps for itself.
    EXPECT_EQ(Text("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                   "NOT LIKE 'sqlite%' ORDER BY name)"),
              "ticket_counter,vente,vente_d");
}

// A sale being stored while the database is reset: the reset waits for it
// instead of deleting the file under it, and refuses every later operation.
TEST_F(StoreFileTest, ResetWaitsForTheWriterInFlightAndTakesTheLogAlong) {
    Exec("INSERT INTO pdv (pv_id, pv_bloque) VALUES (1, 0); INSERT INTO ticket_counter VALUES (1, 0)");
    // Declared before the transaction so that it is destroyed after it. The destructor of a
    // std::async future waits for its task, and the reset waits for the transaction: in the
    // opposite order, a failed ASSERT in the block would hang the test.
    std::future<Error> resetting;
    {
        auto tx = s->DB()->Begin();
        ASSERT_TRUE(tx);
        ASSERT_FALSE((*tx)->Exec("UPDATE ticket_counter SET last_ticket = last_ticket + 1 WHERE pv_id = 1"));
        ASSERT_TRUE(fs::exists(dir / "caisse.db-wal"));

        resetting = std::async(std::launch::async, [&] { return s->ResetDB(dir.path().string()); });
        // The handle is marked closed before the reset starts waiting for the writer. Waiting for
        // that mark ensures the checks below run while the reset is under way.
        ASSERT_TRUE(WaitUntil([&] { return s->DB()->closed(); }));
        EXPECT_TRUE(s->PostLocalVente(Sale(1, 0, 0), {}, 0).error().Is(store::sql::ErrClosed));
        // A timeout is the expected result: the reset is still waiting because the transaction is
        // open.
        EXPECT_EQ(resetting.wait_for(kQuietPeriod), std::future_status::timeout);
        EXPECT_TRUE(fs::exists(dir / "caisse.db"));

        // The writer commits into the file that is still there, then the reset
        // removes it with its log.
        EXPECT_FALSE(tx->End({}));
    }
    const Error err = resetting.get();
    EXPECT_FALSE(err) << err.message();
    EXPECT_FALSE(fs::exists(dir / "caisse.db"));
    EXPECT_FALSE(fs::exists(dir / "caisse.db-wal"));
    EXPECT_FALSE(fs::exists(dir / "caisse.db-shm"));
}

TEST_F(StoreFileTest, ResetRemovesAJournalLeftBehind) {
    Exec("INSERT INTO pdv (pv_id, pv_bloque) VALUES (1, 0)");
    // SQLite also finds a rollback journal by the database's name, so one left here would be taken
    // for the journal of the next caisse.db.
    ASSERT_FALSE(support::files::WriteFileAtomic(dir / "caisse.db-journal", "left by a crash"));
    ASSERT_FALSE(s->ResetDB(dir.path().string()));
    for (const char* name : {"caisse.db", "caisse.db-wal", "caisse.db-shm", "caisse.db-journal"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
}

TEST_F(StoreFileTest, ResetDeletesTheFileAndLeavesTheStoreClosed) {
    Exec("INSERT INTO pdv (pv_id, pv_bloque) VALUES (1, 0); INSERT INTO ticket_counter VALUES (1, 0)");
    ASSERT_FALSE(s->ResetDB(dir.path().string()));
    EXPECT_FALSE(fs::exists(dir / "caisse.db"));

    // After a reset, reads and writes fail with their usual kinds of error, and the file check
    // further down shows that none of these calls creates the database again.
    EXPECT_TRUE(s->GetPdvByID(1).error().Is(store::ErrGetPdv));
    EXPECT_TRUE(s->CountVentes(1).error().Is(store::ErrCountVentes));
    auto ticket = s->PostLocalVente(Sale(1, 0, 0), {}, 0);
    ASSERT_FALSE(ticket);
    EXPECT_TRUE(ticket.error().Is(store::sql::ErrClosed));
    EXPECT_TRUE(s->CreateTempVente(metier::Client{}).error().Is(store::ErrTempoVente));
    EXPECT_FALSE(fs::exists(dir / "caisse.db"));

    // Closing an already closed store is no obstacle: the second reset gets as far as the removal
    // and reports the missing file.
    const Error err = s->ResetDB(dir.path().string());
    EXPECT_EQ(err.message(),
              "suppression échouée : remove " + (dir / "caisse.db").string() + ": no such file or directory");
}

TEST_F(StoreFileTest, TestDatabaseTakesOverOnlyOnceReady) {
    Exec(
        "INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, pv_bloque, "
        "pv_ticket) VALUES (1, 'Normal', '', '', '', '', '', '', 0, 0)");
    // Kept to tell by pointer comparison whether the store has changed its handle.
    auto before = s->DB();

    // A "test" that is a file: the folder cannot be made.
    ASSERT_FALSE(support::files::WriteFileAtomic(dir / "test", "x"));
    Error err = s->OpenTestDB(dir.path().string());
    EXPECT_EQ(err.message().rfind("échec de création du dossier test : mkdir ", 0), 0u) << err.message();
    EXPECT_EQ(s->DB(), before);
    fs::remove(dir / "test");

    // A test database that cannot be migrated: the store stays on its database, still open.
    fs::create_directories(dir / "test");
    {
        auto bad = store::sql::DB::Open((dir / "test" / "caisse.db").string());
        ASSERT_FALSE(bad->ExecScript("PRAGMA user_version=11"));
        bad->Close();
    }
    err = s->OpenTestDB(dir.path().string());
    EXPECT_EQ(err.message(), "getting user_version 0, migration 10: PRAGMA user_version incoherent: 11");
    EXPECT_EQ(s->DB(), before);
    ASSERT_TRUE(s->GetPdvByID(1));
    EXPECT_EQ(s->GetPdvByID(1)->Nom, "Normal");
    // With the refused file gone, the next attempt creates a new database that can be migrated.
    fs::remove(dir / "test" / "caisse.db");

    // An operation in flight on the old handle finishes on it; the switch waits
    // for it before it closes the old handle.
    auto inFlight = before->Acquire();
    ASSERT_TRUE(inFlight);
    auto switching = std::async(std::launch::async, [&] { return s->OpenTestDB(dir.path().string()); });
    ASSERT_TRUE(WaitUntil([&] { return before->closed(); }));
    // The new handle is in place before the old one is closed, so a caller asking for the current
    // handle at this moment gets the test database.
    EXPECT_NE(s->DB(), before);
    // Closing refuses new work but leaves a connection already leased usable until it is given
    // back.
    EXPECT_FALSE((*inFlight)->Exec("UPDATE pdv SET pv_nom = 'Encore' WHERE pv_id = 1"));
    EXPECT_EQ(switching.wait_for(kQuietPeriod), std::future_status::timeout);
    *inFlight = store::sql::Lease(nullptr, nullptr);
    // Assigning an empty lease returned the connection, which was all the switch was waiting for.
    ASSERT_FALSE(switching.get());

    EXPECT_TRUE(s->GetPdvByID(1).error().Is(store::ErrGetPdv));  // the test database is empty
    EXPECT_EQ(Version(*s->DB()), 10);
    EXPECT_TRUE(fs::exists(dir / "test" / "caisse.db"));
}

TEST_F(StoreFileTest, HandleSwapsWhileOtherTasksUseTheStore) {
    Exec(
        "INSERT INTO pdv (pv_id, pv_bloque) VALUES (1, 0); INSERT INTO ticket_counter VALUES (1, 0);"
        "INSERT INTO client (c_id, c_nom, c_solidaire, c_pdv, c_solde) VALUES (1, 'A', 0, 1, 0)");
    std::atomic<bool> stop{false};
    std::atomic<int> stored{0};
    // The worker just counts what it sees, and the expectations stay in the test's own thread.
    std::atomic<int> unexpected{0};
    std::thread worker([&] {
        while (!stop) {
            (void)s->CountVentes(1);
            auto t = s->PostLocalVente(Sale(1, 1, 1), {}, 0);
            // Either database may answer (the test database has no counter row), and an
            // operation that took the old handle just as it closed fails like any other.
            if (t) {
                ++stored;
            } else if (!t.error().Is(store::ErrGetLastTicket) && !t.error().Is(store::sql::ErrClosed)) {
                ++unexpected;
            }
        }
    });
    // Waits for a first stored sale, so that the switch happens while the worker is really using
    // the store.
    while (stored == 0) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(s->OpenTestDB(dir.path().string()));
    // Leaves the worker time to run against the test database before it is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    worker.join();
    EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
