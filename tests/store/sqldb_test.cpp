/*
 * Exercises the SQLite layer under the store: connections lent as leases, values bound and read
 * back, transactions, and the turn that writers take one after another. Most tests work on a
 * database file of their own, through statements on the handle or through a lease or transaction
 * they hold themselves. The conversion tables go through helpers that read each value both by name
 * and by position and compare the two. Tests with several threads first wait for a visible state,
 * such as a closed handle or a counted waiting writer, because their next step proves something
 * only after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "data/store/sqldb.h"
#include "fixture.h"
#include "support/gofmt.h"
#include "testsupport/temp_dir.h"

namespace {

using store::sql::Col;
using store::sql::Columns;
using store::sql::DB;
using store::sql::Named;
using store::sql::Stmt;
using support::Civil;
using support::Error;
using support::Time;

// Gives each test an empty database in a temporary folder. It is a real file because several
// connections have to see the same data.
class SqlDBTest : public ::testing::Test {
protected:
    void SetUp() override { db = DB::Open((dir / "t.db").string()); }
    // Some tests close the handle themselves, so this can be a second Close; its result is not
    // looked at.
    void TearDown() override { db->Close(); }

    // Reads one row as text, with its columns joined by "|" and NULL written out. The text hides
    // the storage class, 12 and '12' look alike, so queries that care about it ask for typeof. A
    // query without rows fails the expectation below.
    std::string Row(const std::string& query) {
        std::string out;
        auto err = db->QueryRow(query, {}, [&](const Stmt& st) {
            for (int i = 0; i < st.ColumnCount(); ++i) {
                // An optional target, since a plain string refuses NULL with an error.
                std::optional<std::string> v;
                if (auto e = st.Read(i, v)) {
                    return e;
                }
                out += (i ? "|" : "") + (v ? *v : std::string("NULL"));
            }
            return Error();
        });
        // An EXPECT, because the fatal assertions need a function that returns void.
        EXPECT_FALSE(err) << err.message();
        return out;
    }

    // Declared before db, so it is destroyed after it: the folder outlives this reference to the
    // open database.
    testsupport::TempDir dir;
    std::shared_ptr<DB> db;
};

TEST_F(SqlDBTest, ValuesReachTheFileInTheirStoredForms) {
    // The declared types take part in the result: prix and part have text affinity, so doubles end
    // up as text there, while the date columns leave a text that is no number as it is.
    ASSERT_FALSE(
        db->ExecScript("CREATE TABLE t (b TINYINT(1), i INTEGER, prix TEXT, part TEXT, d DATE, "
                       "f DATETIME, n INTEGER, z DATE, s TEXT)"));
    const Time d = Time::FromCivil(Civil{2026, 3, 5, 14, 30, 0, 0}, 3600);
    // The last civil field counts microseconds: 250000 is stored as .25, and the zero of the value
    // above gives no fraction at all.
    const Time f = Time::FromCivil(Civil{2026, 3, 5, 14, 30, 7, 250000}, -5 * 3600);
    // Empty optionals are bound as NULL, whatever their type.
    const std::optional<int64_t> none;
    const std::optional<Time> noTime;
    ASSERT_FALSE(db->Exec("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {true, int64_t{-42}, 3.0, 1.25, d, f, none, noTime, "l'été"}));
    EXPECT_EQ(Row("SELECT typeof(b), b, typeof(i), i, typeof(prix), prix, typeof(part), part FROM t"),
              "integer|1|integer|-42|text|3.0|text|1.25");
    EXPECT_EQ(Row("SELECT d, f, typeof(n), typeof(z), s FROM t"),
              "2026-03-05 14:30:00+01:00|2026-03-05 14:30:07.25-05:00|null|null|l'été");

    // Read back into typed values.
    auto err = db->QueryRow("SELECT b, i, prix, part, d, f, n, z FROM t", {}, [&](const Stmt& st) {
        bool b = false;
        int64_t i = 0;
        double prix = 0, part = 0;
        Time rd, rf;
        // These two targets start with a value, so the read has to clear them when it meets NULL,
        // not merely leave them alone.
        std::optional<int64_t> n = 7;
        std::optional<Time> z = d;
        auto e = st.Scan(Col("b", b), Col("i", i), Col("prix", prix), Col("part", part), Col("d", rd), Col("f", rf),
                         Col("n", n), Col("z", z));
        EXPECT_TRUE(b);
        EXPECT_EQ(i, -42);
        EXPECT_EQ(prix, 3.0);
        EXPECT_EQ(part, 1.25);
        EXPECT_EQ(rd, d);
        // The offset survives the trip: +01:00 in the text comes back as 3600 seconds.
        EXPECT_EQ(rd.offset(), 3600);
        EXPECT_EQ(rf, f);
        EXPECT_FALSE(n.has_value());
        EXPECT_FALSE(z.has_value());
        return e;
    });
    EXPECT_FALSE(err) << err.message();
}

TEST_F(SqlDBTest, TextIsBoundNeverPastedAndNamedParametersRepeat) {
    ASSERT_FALSE(db->ExecScript("CREATE TABLE t (a TEXT, b TEXT, c TEXT)"));
    // Pasted into the statement, this would end the literal and drop the table; bound, it is plain
    // text that reads back unchanged.
    const std::string nasty = "x'); DROP TABLE t; --";
    // One argument fills both places of :v. A name may be given with or without its colon, as "v"
    // and ":w" show.
    ASSERT_FALSE(db->Exec("INSERT INTO t (a, b, c) VALUES (:v, :v, :w)", {Named{"v", nasty}, Named{":w", "w"}}));
    EXPECT_EQ(Row("SELECT a, b, c FROM t"), nasty + "|" + nasty + "|w");

    // Arguments that do not match the statement are errors. SQLite by itself would treat a
    // parameter without a value as NULL and insert it.
    EXPECT_EQ(db->Exec("INSERT INTO t (a) VALUES (?)", {"1", "2"}).message(), "sql: expected 1 arguments, got 2");
    EXPECT_EQ(db->Exec("INSERT INTO t (a) VALUES (:a)", {Named{"b", 1}}).message(), "sql: no parameter named \"b\"");
}

TEST_F(SqlDBTest, ReadsConvertLikeATypedReaderAndNameTheFailingColumn) {
    ASSERT_FALSE(
        db->ExecScript("CREATE TABLE t (n INTEGER, txt TEXT, r REAL, bad TEXT);"
                       "INSERT INTO t VALUES (NULL, '12', 12.0, '12.5')"));
    // Reads one named column of the single row into a target of whichever type the caller passes,
    // so the same stored value can be tried with several types.
    auto read = [&](auto& target, const char* column) {
        return db->QueryRow("SELECT * FROM t", {}, [&](const Stmt& st) { return st.Scan(Col(column, target)); });
    };
    int64_t i = 0;
    EXPECT_EQ(read(i, "n").message(),
              "sql: Scan error on column index 0, name \"n\": converting NULL to int64 is unsupported");
    // Text that is entirely a whole number is converted, and so is the real 12.0; '12.5' below is
    // refused rather than cut to 12.
    EXPECT_FALSE(read(i, "txt"));
    EXPECT_EQ(i, 12);
    EXPECT_FALSE(read(i, "r"));
    EXPECT_EQ(i, 12);
    EXPECT_EQ(read(i, "bad").message(),
              "sql: Scan error on column index 3, name \"bad\": converting \"12.5\" to int64: invalid syntax");
    double f = 0;
    // The text refused as an integer is a valid double: the target's type decides, not the
    // column's.
    EXPECT_FALSE(read(f, "bad"));
    EXPECT_EQ(f, 12.5);
    std::string s;
    EXPECT_TRUE(read(s, "n"));
    // A name that the result does not have is an error of its own kind, without a column index.
    EXPECT_EQ(read(s, "nope").message(), "sql: missing destination name nope");
    Time t;
    EXPECT_TRUE(read(t, "bad"));  // not a date: fails, never reads past the text
    // No row matches, so the callback does not run, and the result is an error that callers can
    // tell from a real failure.
    EXPECT_TRUE(
        db->QueryRow("SELECT * FROM t WHERE n = 1", {}, [](const Stmt&) { return Error(); }).Is(store::sql::ErrNoRows));
}

// The conversions of a read, by the stored value and the target, through a
// Scan by name and through Columns, which must agree. Values are given as SQL
// literals of a column without type, so each keeps its own storage class.
std::string Shown(int64_t v) {
    return std::to_string(v);
}
std::string Shown(double v) {
    // Writes the short form, so a double of 3 appears as "3" in the tables, not as "3.0".
    return support::Sprintf("%v", v);
}
std::string Shown(bool v) {
    return v ? "true" : "false";
}
// The quotes make an empty string visible and keep a string "none" apart from an empty optional.
std::string Shown(const std::string& v) {
    return "\"" + v + "\"";
}
// Uses the database's own text form, so the expected times in the tables read like stored ones.
std::string Shown(const Time& v) {
    return support::FormatDB(v);
}
template <class T>
std::string Shown(const std::optional<T>& v) {
    return v ? Shown(*v) : "none";
}

// The literal is SQL text put into a SELECT as it stands, so a text value carries its own quotes:
// '12' is text, 12 an integer.
struct ConversionCase {
    std::string literal;
    std::string want;  // the value read or the error's text
};

// Returns one text per case, in order: the value read or the error's message. Each case is read
// through Scan by name and through Columns, and a difference between the two is reported here with
// its literal; the caller compares the list with what it wants.
template <class T>
std::vector<std::string> ReadsOf(DB& db, const std::vector<ConversionCase>& cases) {
    std::vector<std::string> got;
    for (const auto& c : cases) {
        const std::string query = "SELECT " + c.literal + " AS x";
        // A new target for each case, so a value left from an earlier one cannot pass for a
        // result.
        T byName{};
        const Error nameErr = db.QueryRow(query, {}, [&](const Stmt& st) { return st.Scan(Col("x", byName)); });
        const std::string viaName = nameErr ? nameErr.message() : Shown(byName);
        T byPos{};
        // A new Columns too: keeping positions from one statement to the next is tested elsewhere.
        Columns cols("x");
        const Error posErr = db.QueryRow(query, {}, [&](const Stmt& st) { return cols.Scan(st, byPos); });
        const std::string viaPos = posErr ? posErr.message() : Shown(byPos);
        EXPECT_EQ(viaPos, viaName) << c.literal;
        got.push_back(viaName);
    }
    return got;
}

// Compares the whole lists at once, so a failure shows the results of the type side by side.
template <class T>
void ExpectReads(DB& db, const std::vector<ConversionCase>& cases) {
    std::vector<std::string> want;
    for (const auto& c : cases) {
        want.push_back(c.want);
    }
    EXPECT_EQ(ReadsOf<T>(db, cases), want);
}

// The prefix is fixed because the queries of ReadsOf have a single column, called x, at index 0.
std::string ScanFailure(const std::string& cause) {
    return "sql: Scan error on column index 0, name \"x\": " + cause;
}

TEST_F(SqlDBTest, ReadsConvertEachStoredTypeByTheirRules) {
    // A real is accepted when it is a whole number in range: 12.0 gives 12, 12.5 is not rounded,
    // and 1e19 lies above the largest int64, 9223372036854775807. In the messages a text value is
    // quoted and a number is not.
    ExpectReads<int64_t>(*db, {
                                  {"-42", "-42"},
                                  {"9223372036854775807", "9223372036854775807"},
                                  {"12.0", "12"},
                                  {"12.5", ScanFailure("converting 12.5 to int64: invalid syntax")},
                                  {"1e19", ScanFailure("converting 1e+19 to int64: invalid syntax")},
                                  {"'12'", "12"},
                                  {"'+12'", "12"},
                                  {"'12.5'", ScanFailure("converting \"12.5\" to int64: invalid syntax")},
                                  {"''", ScanFailure("converting \"\" to int64: invalid syntax")},
                                  {"NULL", ScanFailure("converting NULL to int64 is unsupported")},
                              });
    // The optional changes the treatment of NULL and nothing else: a bad text fails with the same
    // message as for the plain type.
    ExpectReads<std::optional<int64_t>>(*db, {
                                                 {"NULL", "none"},
                                                 {"7", "7"},
                                                 {"'x'", ScanFailure("converting \"x\" to int64: invalid syntax")},
                                             });
    ExpectReads<double>(*db, {
                                 {"1.25", "1.25"},
                                 {"3", "3"},
                                 {"'1.25'", "1.25"},
                                 {"'x'", ScanFailure("converting \"x\" to float64: invalid syntax")},
                                 {"NULL", ScanFailure("converting NULL to float64 is unsupported")},
                             });
    // Among integers, 0 and 1 alone are accepted. A real goes through int64 first: 1.0 becomes 1
    // and so true, while 0.5 fails at that step, which is why its message names int64 and not
    // bool. Texts have a short list of spellings, without "yes".
    ExpectReads<bool>(*db, {
                               {"1", "true"},
                               {"0", "false"},
                               {"2", ScanFailure("converting 2 to bool: invalid syntax")},
                               {"-1", ScanFailure("converting -1 to bool: invalid syntax")},
                               {"1.0", "true"},
                               {"0.5", ScanFailure("converting 0.5 to int64: invalid syntax")},
                               {"'true'", "true"},
                               {"'T'", "true"},
                               {"'1'", "true"},
                               {"'False'", "false"},
                               {"'f'", "false"},
                               {"'yes'", ScanFailure("converting \"yes\" to bool: invalid syntax")},
                               {"NULL", ScanFailure("converting NULL to bool is unsupported")},
                           });
    ExpectReads<std::optional<bool>>(*db, {{"NULL", "none"}, {"1", "true"}});
    // Numbers are given as their text, and the empty string is a value, distinct from NULL.
    ExpectReads<std::string>(*db, {
                                      {"'l''été'", "\"l'été\""},
                                      {"''", "\"\""},
                                      {"12", "\"12\""},
                                      {"1.5", "\"1.5\""},
                                      {"NULL", ScanFailure("converting NULL to string is unsupported")},
                                  });
    ExpectReads<std::optional<std::string>>(*db, {{"NULL", "none"}, {"'a'", "\"a\""}});
    // A date alone means midnight UTC. An integer counts seconds from 1970, and 253402300800 is
    // one second past 9999-12-31 23:59:59, the first value refused.
    ExpectReads<Time>(*db, {
                               {"'2026-03-05 14:30:07.25-05:00'", "2026-03-05 14:30:07.25-05:00"},
                               {"'2026-03-05'", "2026-03-05 00:00:00+00:00"},
                               {"'le 5 mars'", ScanFailure("parsing time \"le 5 mars\": not a database time")},
                               {"0", "1970-01-01 00:00:00+00:00"},
                               {"253402300800", ScanFailure("converting 253402300800 to time: out of range")},
                               {"NULL", ScanFailure("converting NULL to time is unsupported")},
                           });
    ExpectReads<std::optional<Time>>(*db, {{"NULL", "none"}});
}

// Columns finds its names once per statement and reads the following rows by
// position; a statement of other columns has its names found again.
TEST_F(SqlDBTest, ColumnsReadRowsByPositionAndFollowTheirStatement) {
    ASSERT_FALSE(
        db->ExecScript("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'), (2, 'y'), (3, NULL)"));
    // One object serves the statements below, in an order of names that differs from the table's,
    // so reading by plain column order would fail.
    Columns cols("b", "a");
    std::vector<std::string> got;
    auto read = [&](const std::string& query) {
        return db->Query(query, {}, [&](const Stmt& st) {
            std::string b;
            int64_t a = 0;
            auto e = cols.Scan(st, b, a);
            // Pushed even when the scan failed, to show what was left in the targets.
            got.push_back(b + std::to_string(a));
            return e;
        });
    };
    // The third row has no b. Since b is read first, its failure leaves a at 0, and the row is
    // recorded as "0"; the error also ends the query.
    EXPECT_EQ(read("SELECT a, b FROM t ORDER BY a").message(),
              "sql: Scan error on column index 1, name \"b\": converting NULL to string is unsupported");
    // Here b is at index 0 and a at index 2, with c between them. The positions 1 and 0 found for
    // the first statement would read wrong columns.
    ASSERT_FALSE(read("SELECT b, 'z' AS c, a FROM t WHERE b IS NOT NULL ORDER BY a DESC"));
    // Two rows and the failed one from the first statement, then two rows in descending order from
    // the second.
    EXPECT_EQ(got, (std::vector<std::string>{"x1", "y2", "0", "y2", "x1"}));
    EXPECT_EQ(read("SELECT a, 'z' AS c FROM t").message(), "sql: missing destination name b");
    // No rows: nothing is scanned, as with Stmt::Scan.
    EXPECT_FALSE(read("SELECT a, 'z' AS c FROM t WHERE a > 5"));
}

// End decides the outcome from the error it is given: an empty one commits, another rolls back and
// is returned. Each block inserts its own id, so the last line tells which blocks were kept.
TEST_F(SqlDBTest, TransactionEndsInOnePlace) {
    // The deferred reference is checked at the commit and not at the insert, which gives a commit
    // that can fail.
    ASSERT_FALSE(
        db->ExecScript("CREATE TABLE p (id INTEGER PRIMARY KEY);"
                       "CREATE TABLE c (pid INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)"));
    {
        auto tx = db->Begin();
        ASSERT_TRUE(tx);
        ASSERT_FALSE((*tx)->Exec("INSERT INTO p VALUES (1)"));
        EXPECT_FALSE(tx->End({}));
    }
    const Error step = Error::New("step failed");
    {
        auto tx = db->Begin();
        ASSERT_TRUE(tx);
        ASSERT_FALSE((*tx)->Exec("INSERT INTO p VALUES (2)"));
        const Error err = tx->End(step);
        EXPECT_TRUE(err.Is(step));
        // The exact text shows that a rollback that works adds nothing to the caller's error.
        EXPECT_EQ(err.message(), "step failed");
        EXPECT_FALSE((*tx)->InTransaction());
    }
    {
        // A commit that fails (a deferred constraint) is rolled back and reported.
        auto lease = db->Acquire();
        ASSERT_TRUE(lease);
        ASSERT_FALSE((*lease)->ExecScript("PRAGMA foreign_keys=ON; BEGIN IMMEDIATE"));
        // Takes over a connection that is already inside its transaction; from here on End settles
        // it.
        store::sql::Tx tx(std::move(*lease));
        ASSERT_FALSE(tx->Exec("INSERT INTO p VALUES (3)"));
        // No row 99 exists in p, but the insert passes, its check being deferred to the commit.
        ASSERT_FALSE(tx->Exec("INSERT INTO c VALUES (99)"));
        const Error err = tx.End({});
        EXPECT_EQ(err.message(), "FOREIGN KEY constraint failed");
        // SQLite leaves the transaction open when a commit fails on a deferred constraint, so End
        // has to roll back as well.
        EXPECT_FALSE(tx->InTransaction());
    }
    {
        // A transaction dropped without End is rolled back.
        auto tx = db->Begin();
        ASSERT_TRUE(tx);
        ASSERT_FALSE((*tx)->Exec("INSERT INTO p VALUES (4)"));
    }
    // Of the ids 1 to 4, just the one from the committed block remains.
    EXPECT_EQ(Row("SELECT group_concat(id) FROM p"), "1");
}

TEST_F(SqlDBTest, CloseRefusesNewLeasesAtOnceAndWaitsForTheLeasedOnes) {
    ASSERT_FALSE(db->ExecScript("CREATE TABLE t (a INTEGER)"));
    auto lease = db->Acquire();
    ASSERT_TRUE(lease);
    // On a thread of its own, since Close blocks until the lease below is given back.
    auto closing = std::async(std::launch::async, [&] { return db->Close(); });
    // Without this wait the calls below could run before the close has begun and be served
    // normally.
    ASSERT_TRUE(storetest::WaitUntil([&] { return db->closed(); }));
    EXPECT_TRUE(db->Acquire().error().Is(store::sql::ErrClosed));
    EXPECT_TRUE(db->Exec("INSERT INTO t VALUES (1)").Is(store::sql::ErrClosed));

    // The user that had a connection before the close finishes its work, and
    // the close waits for it.
    EXPECT_FALSE((*lease)->Exec("INSERT INTO t VALUES (2)"));
    // Still not finished after the quiet period: the close is held up by the lease.
    EXPECT_EQ(closing.wait_for(storetest::kQuietPeriod), std::future_status::timeout);
    int64_t n = 0;
    EXPECT_FALSE((*lease)->QueryRow("SELECT COUNT(*) FROM t", {}, [&](const Stmt& st) { return st.Read(0, n); }));
    // The leased connection's row alone: the insert refused above left nothing behind.
    EXPECT_EQ(n, 1);
    *lease = store::sql::Lease(nullptr, nullptr);
    // The empty lease assigned above gave the connection back, which lets the close finish without
    // error.
    const Error err = closing.get();
    EXPECT_FALSE(err) << err.message();
    EXPECT_EQ(db->Leased(), 0u);
}

TEST_F(SqlDBTest, CloseGivesUpWhenALeaseStaysOut) {
    auto lease = db->Acquire();
    ASSERT_TRUE(lease);
    // The lease is held by this same thread, so waiting cannot succeed; the time limit ends it,
    // and the message counts the connections still out.
    const Error err = db->Close(std::chrono::milliseconds(20));
    EXPECT_EQ(err.message(), "sql: 1 connections still in use");
    // A close that gave up does not open the handle again.
    EXPECT_TRUE(db->Acquire().error().Is(store::sql::ErrClosed));
}

// A connection whose ROLLBACK failed is still inside its transaction: lent
// again, it would hold the write lock and hand its next user a transaction.
TEST_F(SqlDBTest, ConnectionWhoseRollbackFailedIsNotLentAgain) {
    ASSERT_FALSE(db->ExecScript("CREATE TABLE t (a INTEGER)"));
    {
        auto tx = db->Begin();
        ASSERT_TRUE(tx);
        ASSERT_FALSE((*tx)->Exec("INSERT INTO t VALUES (1)"));
        // Makes SQLite refuse the ROLLBACK statement on this one connection, and allow the others,
        // so that End meets a rollback that fails.
        sqlite3_set_authorizer((*tx)->handle(),
                               [](void*, int action, const char* op, const char*, const char*, const char*) {
                                   return action == SQLITE_TRANSACTION && op != nullptr && std::string(op) == "ROLLBACK"
                                              ? SQLITE_DENY
                                              : SQLITE_OK;
                               },
                               nullptr);
        const Error err = tx->End(Error::New("étape ratée"));
        // Both errors are reported: the caller's first, then the rollback's on a line of its own.
        EXPECT_EQ(err.message(), "étape ratée\nnot authorized");
    }
    auto next = db->Acquire();
    ASSERT_TRUE(next);
    // Had the failed connection been lent again, this would be true.
    EXPECT_FALSE((*next)->InTransaction());
    // The failed transaction's work is gone with its connection, and its
    // write lock with it.
    EXPECT_EQ(Row("SELECT COUNT(*) FROM t"), "0");
    // Begin needs the write lock, so its success shows that the old transaction no longer holds
    // it.
    auto writer = db->Begin();
    ASSERT_TRUE(writer) << writer.error().message();
    EXPECT_FALSE(writer->End({}));
}

TEST_F(SqlDBTest, TimeHeldAsAHugeIntegerIsAnError) {
    // The first two fit in 64 bits but are far outside the calendar, so they must be refused
    // before any arithmetic on them. 253402300799 is the last second of year 9999, the highest
    // value accepted.
    ASSERT_FALSE(
        db->ExecScript("CREATE TABLE t (d DATETIME); INSERT INTO t VALUES (9000000000000000000), "
                       "(-9000000000000000000), (253402300799), (0)"));
    std::vector<std::string> got;
    ASSERT_FALSE(db->Query("SELECT d FROM t", {}, [&](const Stmt& st) {
        Time t;
        const Error err = st.Read(0, t);
        got.push_back(err ? err.message() : support::FormatDB(t));
        // The read's error is recorded and not returned, otherwise the first row would end the
        // query.
        return Error();
    }));
    EXPECT_EQ(got, (std::vector<std::string>{"converting 9000000000000000000 to time: out of range",
                                             "converting -9000000000000000000 to time: out of range",
                                             "9999-12-31 23:59:59+00:00", "1970-01-01 00:00:00+00:00"}));
}

TEST_F(SqlDBTest, WritersOnSeveralThreadsWaitForEachOther) {
    // The UNIQUE column catches a lost update: two transactions that saw the same count would
    // insert the same number, and the second would fail.
    ASSERT_FALSE(
        db->ExecScript("CREATE TABLE counter (n INTEGER); INSERT INTO counter VALUES (0);"
                       "CREATE TABLE log (n INTEGER UNIQUE)"));
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // Writers on other threads hold the turn at times; Begin must wait for it and not
                // report a busy database.
                auto tx = db->Begin();
                if (!tx) {
                    ++failures;
                    continue;
                }
                int64_t n = 0;
                // Update, read and insert form one transaction; a step runs if those before it
                // succeeded, and the first error is kept for End.
                Error step = (*tx)->Exec("UPDATE counter SET n = n + 1");
                if (!step) {
                    step = (*tx)->QueryRow("SELECT n FROM counter", {}, [&](const Stmt& st) { return st.Read(0, n); });
                }
                if (!step) {
                    step = (*tx)->Exec("INSERT INTO log VALUES (?)", {n});
                }
                // Called whether the steps worked or not: it commits on an empty step and rolls
                // back otherwise, so either way the next writer can go on.
                if (tx->End(step)) {
                    ++failures;
                }
                // A reader in between the writers.
                int64_t seen = 0;
                // Runs on the handle outside the transaction just ended, while other threads may
                // be writing, and must not fail because of them.
                if (db->QueryRow("SELECT COUNT(*) FROM log", {}, [&](const Stmt& st) { return st.Read(0, seen); })) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // 4 threads times 40 rounds make 160: the counter, the number of log rows and the highest
    // logged number agree, so no round was lost or repeated.
    EXPECT_EQ(Row("SELECT n, (SELECT COUNT(*) FROM log), (SELECT MAX(n) FROM log) FROM counter"), "160|160|160");
}

}  // namespace

namespace {

// A write outside a transaction, while another connection of the handle holds
// a write transaction, waits for the writers' turn and never reaches SQLite's
// busy handler, whose sleeps would hold it well after the other one ends.
TEST_F(SqlDBTest, AWriteWaitingForAnotherWriterNeverSleepsInTheBusyHandler) {
    ASSERT_FALSE(db->ExecScript("CREATE TABLE t (a INTEGER)"));
    std::atomic<int> busyCalls{0};
    sqlite3* cashier = nullptr;
    {
        // Two idle connections: the transaction takes the one given back last.
        auto other = db->Acquire();
        // Both leases are held at the same time, which forces the handle to have two distinct
        // connections.
        ASSERT_TRUE(other);
        auto lease = db->Acquire();
        ASSERT_TRUE(lease);
        cashier = (*lease)->handle();
        // Replaces this connection's busy handler with one that counts its calls. Returning 1 asks
        // SQLite to try again, so a write that got there would still succeed and be noticed by the
        // count alone.
        sqlite3_busy_handler(
            cashier,
            [](void* calls, int) {
                ++*static_cast<std::atomic<int>*>(calls);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return 1;
            },
            &busyCalls);
        *lease = std::move(*other);  // gives the counting connection back first
    }
    // Takes the plain connection, which was given back last, and leaves the counting one for the
    // write on the other thread.
    auto upload = db->Begin();
    ASSERT_TRUE(upload) << upload.error().message();
    ASSERT_FALSE((*upload)->Exec("INSERT INTO t VALUES (1)"));
    std::promise<void> leased;
    auto write = std::async(std::launch::async, [&] {
        auto lease = db->Acquire();
        // Without the counting connection, a count of 0 at the end would prove nothing. The
        // promise is fulfilled on this path too, or the main thread would wait for ever.
        if (!lease || (*lease)->handle() != cashier) {
            leased.set_value();
            return Error::New("not the prepared connection");
        }
        leased.set_value();
        return (*lease)->Exec("INSERT INTO t VALUES (2)");
    });
    // The other thread has its connection from here on, so the time measured next is spent on the
    // write itself.
    leased.get_future().wait();
    // Let the write start waiting, then end the transaction.
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_FALSE(upload->End({}));
    const Error err = write.get();
    EXPECT_FALSE(err) << err.message();
    // The write waited for its turn outside SQLite: not one call of the busy handler.
    EXPECT_EQ(busyCalls.load(), 0);
    EXPECT_EQ(Row("SELECT group_concat(a) FROM t"), "1,2");
}

// Waits, up to a deadline, until n writers wait for the handle's turn.
bool WaitForWriters(const DB& db, int n) {
    // The deadline turns a writer that does not come into a failed test instead of an endless
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (db.WritersWaiting() < n) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A transaction giving way commits its work, lets the writer waiting for the
// turn write, then goes on in a new transaction; with nobody waiting it does
// nothing and the work stays uncommitted.
TEST_F(SqlDBTest, ATransactionGivingWayLetsTheWaitingWriterGoFirst) {
    ASSERT_FALSE(db->ExecScript("CREATE TABLE t (a INTEGER)"));
    auto tx = db->Begin();
    ASSERT_TRUE(tx) << tx.error().message();
    ASSERT_FALSE((*tx)->Exec("INSERT INTO t VALUES (1)"));
    auto alone = tx->GiveWay();
    EXPECT_FALSE(alone.committed);
    EXPECT_FALSE(alone.err);
    // Read through another connection, which sees committed work alone: the row is still private
    // to the transaction.
    EXPECT_EQ(Row("SELECT COUNT(*) FROM t"), "0");

    auto write = std::async(std::launch::async, [&] { return db->Exec("INSERT INTO t VALUES (2)"); });
    // GiveWay does nothing when nobody waits, so the writer must be counted as waiting before the
    // call.
    ASSERT_TRUE(WaitForWriters(*db, 1));
    auto way = tx->GiveWay();
    EXPECT_TRUE(way.committed);
    EXPECT_FALSE(way.err) << way.err.message();
    // The waiting write is in before the transaction goes on.
    EXPECT_EQ(Row("SELECT group_concat(a) FROM t"), "1,2");
    const Error err = write.get();
    EXPECT_FALSE(err) << err.message();
    EXPECT_EQ(db->WritersWaiting(), 0);

    // Goes into the new transaction that GiveWay opened; the caller keeps using the same object.
    ASSERT_FALSE((*tx)->Exec("INSERT INTO t VALUES (3)"));
    // The rollback takes back row 3 and not row 1, which GiveWay had committed. Work done before
    // giving way can no longer be undone, and a caller has to be able to live with that.
    EXPECT_EQ(tx->End(Error::New("annulé")).message(), "annulé");
    EXPECT_EQ(Row("SELECT group_concat(a) FROM t"), "1,2");
}

// A holder giving way takes the turn back once the waiting writer is done, and
// keeps it when it took it more than once or when nobody waits.
TEST(WriterTurnTest, GivingWayWaitsForTheWaitingWriterOnly) {
    using store::sql::WriterTurn;
    constexpr auto kWait = std::chrono::seconds(5);
    WriterTurn turn;
    ASSERT_TRUE(turn.Take(kWait));
    // Returns true at once, and the turn stays with this thread.
    EXPECT_TRUE(turn.GiveWay(kWait));  // nobody waits

    std::atomic<bool> wrote{false};
    // Waits for the turn on another thread, since a second Take on the holding thread succeeds, as
    // seen below.
    std::thread writer([&] {
        if (turn.Take(kWait)) {
            wrote = true;
            turn.Give();
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // The writer has to be waiting before the turn is offered; the deadline keeps a failure from
    // looping for ever.
    while (turn.Waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(turn.Waiting(), 1);
    ASSERT_TRUE(turn.Take(kWait));  // taken twice: the turn is kept
    EXPECT_TRUE(turn.GiveWay(kWait));
    // The writer is still shut out: after two Takes, giving way would break into work that an
    // outer holder believes protected.
    EXPECT_FALSE(wrote.load());
    // Undoes the second Take, leaving the turn held once, so the next GiveWay can pass it on.
    turn.Give();
    EXPECT_TRUE(turn.GiveWay(kWait));
    // The writer sets the flag before it gives the turn, and GiveWay returns after that.
    EXPECT_TRUE(wrote.load());
    EXPECT_EQ(turn.Waiting(), 0);
    // GiveWay took the turn back, so this Give is still owed.
    turn.Give();
    writer.join();

    // A writer that gave up waiting leaves nothing to wait for.
    ASSERT_TRUE(turn.Take(kWait));
    // One millisecond is too short while the turn is held, so this Take fails, and it must also
    // remove itself from the waiting count.
    std::thread quitter([&] { EXPECT_FALSE(turn.Take(std::chrono::milliseconds(1))); });
    quitter.join();
    EXPECT_EQ(turn.Waiting(), 0);
    EXPECT_TRUE(turn.GiveWay(kWait));
    turn.Give();
}

// A writer behind a patient holder (local work that ends) waits for it past its
// own wait and is not refused; behind an ordinary holder it gives up after it.
TEST(WriterTurnTest, WritersWaitForAPatientHolderHoweverLong) {
    using store::sql::WriterTurn;
    constexpr auto kWait = std::chrono::milliseconds(20);
    // Ten times the writer's own wait, which keeps the two kinds of holder clearly apart.
    constexpr auto kHold = std::chrono::milliseconds(200);
    for (const bool patient : {true, false}) {
        SCOPED_TRACE(patient ? "patient holder" : "ordinary holder");
        WriterTurn turn;
        ASSERT_TRUE(patient ? turn.TakePatient(kWait) : turn.Take(kWait));
        // A separate thread, because a Take on the holder's thread would be granted at once as a
        // nested one.
        auto writer = std::async(std::launch::async, [&] {
            const bool took = turn.Take(kWait);
            if (took) {
                turn.Give();
            }
            return took;
        });
        // Held well past the writer's wait (a writer refused no longer waits).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Applies to the patient holder alone: behind an ordinary one the writer may already have
        // given up, and the count would stay at 0.
        while (patient && turn.Waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(kHold);
        turn.Give();
        // Got the turn behind the patient holder, refused behind the ordinary one.
        EXPECT_EQ(writer.get(), patient);
        // Once given, the turn is an ordinary one again.
        ASSERT_TRUE(turn.Take(kWait));
        // Patience belongs to one holding of the turn: after the Give, a writer on another thread
        // is again refused after its 20 milliseconds.
        EXPECT_FALSE(std::async(std::launch::async, [&] { return turn.Take(kWait); }).get());
        turn.Give();
    }
}

// Each Scan finds its own columns, whatever names an earlier Scan of the same
// prepared statement asked for.
TEST_F(SqlDBTest, ScansOfOneStatementFollowTheirOwnNames) {
    ASSERT_FALSE(db->ExecScript("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'), (2, 'y')"));
    const std::string query = "SELECT a, b FROM t ORDER BY a";
    std::vector<std::string> got;
    // The three scans use the same query text and differ in the names they ask for and in their
    // order.
    auto scan = [&](auto&& fn) { return db->Query(query, {}, [&](const Stmt& st) { return fn(st); }); };
    ASSERT_FALSE(scan([&](const Stmt& st) {
        int64_t a = 0;
        std::string b;
        auto e = st.Scan(Col("b", b), Col("a", a));
        got.push_back(b + std::to_string(a));
        return e;
    }));
    ASSERT_FALSE(scan([&](const Stmt& st) {
        int64_t a = 0;
        std::string b;
        auto e = st.Scan(Col("a", a), Col("b", b));
        got.push_back(std::to_string(a) + b);
        return e;
    }));
    // Fewer names than columns: a is simply not read.
    ASSERT_FALSE(scan([&](const Stmt& st) {
        std::string b;
        auto e = st.Scan(Col("b", b));
        got.push_back(b);
        return e;
    }));
    // Two rows per scan: b before a, then a before b, then b alone. A scan that reused the
    // positions of the one before would mix them up.
    EXPECT_EQ(got, (std::vector<std::string>{"x1", "y2", "1x", "2y", "x", "y"}));
    // A name held in a string variable, where the other scans use literals; it has to be found in
    // the same way.
    const std::string second = "a";
    // Column a exists and c does not, so the error names c, even though the same query was read
    // without trouble before.
    EXPECT_EQ(scan([&](const Stmt& st) {
                  int64_t a = 0;
                  std::string b;
                  return st.Scan(Col(second, a), Col("c", b));
              }).message(),
              "sql: missing destination name c");
}

}  // namespace
