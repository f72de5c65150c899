#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "data/store/sqlco.h"
#include "support/files.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace storetest {

// The number of finished sales in a database file, or -1 when it cannot be read.
inline int64_t StoredSales(const std::filesystem::path& file) {
    auto db = store::sql::DB::Open(file.string());
    int64_t n = -1;
    const support::Error err = db->QueryRow("SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL", {},
                                            [&](const store::sql::Stmt& st) { return st.Read(0, n); });
    db->Close();
    return err ? -1 : n;
}

// Leaves the data folder as a till killed while selling leaves it: a migrated
// database whose last `sales` sales (each reported stored by the till) are in
// the write-ahead log, which no checkpoint has written back into the file.
inline void KillWriterAfterSales(const std::filesystem::path& dir, int sales) {
    {
        auto s = store::OpenDB(dir.string());
        ASSERT_TRUE(s) << s.error().message();
        ASSERT_FALSE((*s)->Migrate());
        const support::Error err = (*s)->DB()->ExecScript(
            "INSERT INTO pdv (pv_id, pv_bloque, pv_ticket) VALUES (1, 0, 0);"
            "INSERT INTO ticket_counter VALUES (1, 0);"
            "INSERT INTO client (c_id, c_nom, c_solidaire, c_pdv, c_solde) VALUES (1, 'Durand', 0, 1, 100000)");
        ASSERT_FALSE(err) << err.message();
        // The last connection to close writes the log back into the file.
        ASSERT_FALSE(store::CloseDB(**s));
    }
    testsupport::Process writer(CAISSE_CRASH_WRITER, {dir.string(), "1"});
    ASSERT_EQ(writer.ReadLine(std::chrono::seconds(20)).value_or("<nothing>"), "ready");
    for (int i = 0; i < sales; ++i) {
        ASSERT_EQ(writer.ReadLine(std::chrono::seconds(20)).value_or("<nothing>"), "sold");
    }
    ASSERT_EQ(::kill(writer.pid(), SIGKILL), 0);
    ASSERT_EQ(writer.Wait(std::chrono::seconds(20)), 128 + SIGKILL);

    std::error_code ec;
    ASSERT_GT(std::filesystem::file_size(dir / "caisse.db-wal", ec), 0u);
    // The file alone misses the sales in the log.
    testsupport::TempDir bytes;
    ASSERT_FALSE(support::files::CopyFile(dir / "caisse.db", bytes / "caisse.db"));
    ASSERT_LT(StoredSales(bytes / "caisse.db"), sales);
}

}  // namespace storetest
