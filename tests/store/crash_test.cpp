// Kills a process in the middle of a stream of sales, many times, and checks
// after each kill that the database holds only whole sales.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "data/store/sqlco.h"
#include "testsupport/process.h"
#include "testsupport/sales_check.h"
#include "testsupport/temp_dir.h"

namespace {

using store::sql::DB;

constexpr int64_t kSoldeInitial = 100000000;

using testsupport::sales::Int;

// Checks every invariant of the sales tables; gives the number of stored sales.
int64_t CheckWholeSales(const std::filesystem::path& file) {
    auto db = DB::Open(file.string());
    const int64_t stored = testsupport::sales::CheckTicketNumbers(*db);
    // Every stored sale has all its lines and its total.
    EXPECT_EQ(Int(*db,
                  "SELECT COUNT(*) FROM vente v WHERE v_ticket NOT NULL AND (v_rendu != (SELECT COUNT(*) "
                  "FROM vente_d WHERE vd_vid = v.v_id) OR v_total != (SELECT COALESCE(SUM(vd_qte * vd_part), 0) "
                  "FROM vente_d WHERE vd_vid = v.v_id))"),
              0);
    // The balance went down by every stored total, and by nothing else.
    EXPECT_EQ(Int(*db,
                  "SELECT c_solde + (SELECT COALESCE(SUM(v_total), 0) FROM vente WHERE v_ticket NOT NULL) "
                  "FROM client WHERE c_id = 1"),
              kSoldeInitial);
    // No basket is both stored and still open.
    EXPECT_EQ(Int(*db,
                  "SELECT COUNT(*) FROM vente o WHERE o.v_ticket IS NULL AND o.v_id IN "
                  "(SELECT v_caisse FROM vente WHERE v_ticket NOT NULL)"),
              0);
    EXPECT_EQ(Int(*db,
                  "SELECT COUNT(*) FROM vente_d WHERE vd_vid IN "
                  "(SELECT v_caisse FROM vente WHERE v_ticket NOT NULL)"),
              0);
    db->Close();
    return stored;
}

TEST(Crash, KilledWhileStoringSalesLeavesOnlyWholeSales) {
    testsupport::TempDir dir;
    {
        auto s = store::OpenDB(dir.path().string());
        ASSERT_TRUE(s);
        ASSERT_FALSE((*s)->Migrate());
        auto err = (*s)->DB()->ExecScript(
            "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (1, 0, 0);"
            "INSERT INTO ticket_counter VALUES (1, 0);"
            "INSERT INTO client (c_id, c_nom, c_solidaire, c_pdv, c_solde) VALUES (1, 'Durand', 0, 1, " +
            std::to_string(kSoldeInitial) + ")");
        ASSERT_FALSE(err) << err.message();
        store::CloseDB(**s);
    }

    std::mt19937 rng(std::random_device{}());
    constexpr int kKills = 30;
    int64_t stored = 0;
    int inLog = 0;
    for (int i = 0; i < kKills; ++i) {
        testsupport::Process writer(CAISSE_CRASH_WRITER, {dir.path().string(), std::to_string(rng())});
        auto ready = writer.ReadLine(std::chrono::seconds(20));
        ASSERT_EQ(ready.value_or("<nothing>"), "ready");
        // Each commit waits for the disk: let the writer finish a few sales
        // first, however slow the disk, then kill it at a random point.
        const unsigned reported = rng() % 3;
        for (unsigned k = reported; k > 0; --k) {
            auto sold = writer.ReadLine(std::chrono::seconds(20));
            ASSERT_EQ(sold.value_or("<nothing>"), "sold");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 60000));
        ASSERT_TRUE(writer.Running()) << "the writer stopped on its own";
        ASSERT_EQ(::kill(writer.pid(), SIGKILL), 0);
        EXPECT_EQ(writer.Wait(std::chrono::seconds(20)), 128 + SIGKILL);
        std::error_code ec;
        if (std::filesystem::file_size(dir / "caisse.db-wal", ec) > 0 && !ec) {
            ++inLog;  // sales in the write-ahead log only: the next opening reads them from it
        }
        const int64_t now = CheckWholeSales(dir / "caisse.db");
        // Every sale the writer reported stored is there.
        EXPECT_GE(now, stored + static_cast<int64_t>(reported));
        stored = now;
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(stored, 0);
    RecordProperty("stored", static_cast<int>(stored));
    RecordProperty("killed_with_sales_in_the_log", inLog);
    std::printf("%lld sales stored, %d of %d kills with sales in the log\n", static_cast<long long>(stored), inLog,
                kKills);
}

}  // namespace
