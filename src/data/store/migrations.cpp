/*
 * Holds the SQL that brings a till's database from one schema version to the next, one script per
 * version. The position in the array is the version number, so scripts stay in order and a new one
 * goes at the end, together with a raise of kSchemaVersion, which sets the array's size.
 */
#include "data/store/sqlco.h"

namespace store {

// In 8, the rename comes before the update, which uses the new column name. In 9, the table is
// rebuilt because SQLite cannot change a column's type in place; v_id is copied as it stands, so
// the vd_vid of existing lines still points to the right sale, and the old table is dropped only
// after the copy. In 10, COALESCE satisfies NOT NULL: a pv_ticket of 41 gives 41, a NULL gives 0.
const std::array<std::string_view, kSchemaVersion + 1> migrationChanges = {
    // 0
    "-- initial state : nothing to modify",
    // 1
    "",
    // 2
    "ALTER TABLE vente_d ADD COLUMN vd_remisepourcent INTEGER",
    // 3 to 6
    "",
    "",
    "",
    "",
    // 7
    "ALTER TABLE vente_d ADD COLUMN vd_pcode TEXT",
    // 8
    "BEGIN TRANSACTION;\n"
    "ALTER TABLE vente_d RENAME COLUMN vd_pcode TO vd_code;\n"
    "UPDATE vente_d SET vd_code = '' WHERE vd_code IS NULL;\n"
    "COMMIT;",
    // 9: money columns from REAL to INTEGER cents
    "BEGIN TRANSACTION;\n"
    "ALTER TABLE vente RENAME TO vente_old;\n"
    "CREATE TABLE vente (\n"
    "    v_id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    v_pdv INTEGER,\n"
    "    v_client INTEGER,\n"
    "    v_date DATETIME,\n"
    "    v_total INTEGER,\n"
    "    v_rendu INTEGER,\n"
    "    v_caisse INTEGER,\n"
    "    v_faitpar INTEGER,\n"
    "    v_ticket INTEGER,\n"
    "    v_mp_esp INTEGER,\n"
    "    v_mp_chq INTEGER,\n"
    "    v_mp_cb INTEGER,\n"
    "    v_mp_autre INTEGER,\n"
    "    v_mp_r1 INTEGER,\n"
    "    v_mp_r2 INTEGER,\n"
    "    v_mp_r3 INTEGER,\n"
    "    v_mp_r4 INTEGER,\n"
    "    v_total_reel INTEGER\n"
    ");\n"
    "INSERT INTO vente (v_id, v_pdv, v_client, v_date, v_total, v_rendu, v_caisse, v_faitpar, v_ticket,\n"
    "    v_mp_esp, v_mp_chq, v_mp_cb, v_mp_autre, v_mp_r1, v_mp_r2, v_mp_r3, v_mp_r4, v_total_reel)\n"
    "SELECT v_id, v_pdv, v_client, v_date, CAST(v_total AS INTEGER), CAST(v_rendu AS INTEGER), v_caisse,\n"
    "    v_faitpar, v_ticket, CAST(v_mp_esp AS INTEGER), CAST(v_mp_chq AS INTEGER), CAST(v_mp_cb AS INTEGER),\n"
    "    CAST(v_mp_autre AS INTEGER), CAST(v_mp_r1 AS INTEGER), CAST(v_mp_r2 AS INTEGER),\n"
    "    CAST(v_mp_r3 AS INTEGER), CAST(v_mp_r4 AS INTEGER), CAST(v_total_reel AS INTEGER)\n"
    "FROM vente_old;\n"
    "DROP TABLE vente_old;\n"
    "COMMIT;",
    // 10: one ticket counter per point of sale, seeded with the server's last number
    "BEGIN TRANSACTION;\n"
    "CREATE TABLE ticket_counter (\n"
    "    pv_id INTEGER PRIMARY KEY,\n"
    "    last_ticket INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "INSERT INTO ticket_counter (pv_id, last_ticket) SELECT pv_id, COALESCE(pv_ticket, 0) FROM pdv;\n"
    "COMMIT;",
};

}  // namespace store
