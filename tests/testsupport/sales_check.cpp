/*
 * Reads single values from a sales database and checks its ticket numbering with them. Failures
 * are recorded with EXPECT, so the remaining checks still run.
 */
#include "testsupport/sales_check.h"

#include <gtest/gtest.h>

namespace testsupport::sales {

using store::sql::Stmt;

int64_t Int(store::sql::DB& db, const std::string& query) {
    // Stays -1 when the query fails, a value no count can equal.
    int64_t v = -1;
    auto err = db.QueryRow(query, {}, [&](const Stmt& st) { return st.Read(0, v); });
    EXPECT_FALSE(err) << err.message() << "\n" << query;
    return v;
}

std::string Text(store::sql::DB& db, const std::string& query) {
    std::string v;
    auto err = db.QueryRow(query, {}, [&](const Stmt& st) { return st.Read(0, v); });
    EXPECT_FALSE(err) << err.message() << "\n" << query;
    return v;
}

int64_t CheckTicketNumbers(store::sql::DB& db) {
    EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
    const int64_t stored = Int(db, "SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL");
    // The counter moved once per stored sale, and the numbers are 1..n without gap or repeat.
    EXPECT_EQ(Int(db, "SELECT last_ticket FROM ticket_counter WHERE pv_id = 1"), stored);
    EXPECT_EQ(Int(db, "SELECT COUNT(DISTINCT v_ticket) FROM vente WHERE v_ticket NOT NULL"), stored);
    // For positive numbers, n distinct values with a maximum of n can only be 1..n: tickets 1, 2,
    // 4 give 3 against 4. An empty table gives 0 on both sides.
    EXPECT_EQ(Int(db, "SELECT COALESCE(MAX(v_ticket), 0) FROM vente"), stored);
    return stored;
}

}  // namespace testsupport::sales
