/*
 * Runs the schema script on a fresh SQLite file in a temporary folder, then reads the result back
 * from SQLite's own catalogue: tables and columns, indexes, and the plans of the usual lookups.
 * Names and Columns turn a query into strings that can be compared with literal lists, and they
 * report a failed query without ending the test. Each test opens its own database and runs the
 * script first, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/db/schema.h"
#include "data/store/sqldb.h"
#include "testsupport/temp_dir.h"

namespace {

using store::sql::Col;
using store::sql::DB;
using store::sql::Stmt;

// Collects the first column of each row in the order the query returns them, so a caller that
// compares several rows with a list needs an ORDER BY. On an error the test is marked as failed
// and the rows gathered so far are still returned.
std::vector<std::string> Names(DB& db, const std::string& sql) {
    std::vector<std::string> out;
    auto err = db.Query(sql, {}, [&](const Stmt& st) {
        std::string n;
        auto e = st.Read(0, n);
        out.push_back(n);
        return e;
    });
    EXPECT_FALSE(err) << err.message();
    return out;
}

// "name TYPE[ notnull][ pk]" for each column, in order.
std::vector<std::string> Columns(DB& db, const std::string& table) {
    std::vector<std::string> out;
    auto err = db.Query("SELECT name, type, \"notnull\", pk, dflt_value FROM pragma_table_info(?)", {table},
                        [&](const Stmt& st) {
                            std::string name, type;
                            int64_t notnull = 0, pk = 0;
                            // Stays empty when the column has no DEFAULT. Otherwise SQLite gives
                            // the default as SQL text, so an empty-string default reads as two
                            // quote characters, hence the ='' in the expected lists.
                            std::optional<std::string> dflt;
                            auto e = st.Scan(Col("name", name), Col("type", type), Col("notnull", notnull),
                                             Col("pk", pk), Col("dflt_value", dflt));
                            std::string c = name + " " + type;
                            if (notnull != 0) {
                                c += " notnull";
                            }
                            // SQLite gives the column's place in the primary key, counted from 1,
                            // and 0 for a column outside it. An INTEGER PRIMARY KEY is not
                            // reported as notnull unless it is declared so, which is why the id
                            // columns show only pk.
                            if (pk != 0) {
                                c += " pk";
                            }
                            // The default comes last, after the other marks: a TINYINT(1) column
                            // that is not null with default 0 ends in "TINYINT(1) notnull =0".
                            if (dflt) {
                                c += " =" + *dflt;
                            }
                            out.push_back(c);
                            return e;
                        });
    EXPECT_FALSE(err) << err.message();
    return out;
}

TEST(InitSQL, CreatesTheTenTablesAsDeclared) {
    testsupport::TempDir dir;
    auto db = DB::Open((dir / "caisse.db").string());
    ASSERT_FALSE(db->ExecScript(db::InitSQL));

    // SQLite creates sqlite_sequence itself once a table uses AUTOINCREMENT, so it is left out. In
    // a new database the rowid order of sqlite_master is the order of creation, so this list also
    // fixes the order of the tables in the script.
    EXPECT_EQ(Names(*db,
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
                    "ORDER BY rowid"),
              (std::vector<std::string>{"pdv", "produit", "code", "categories", "client", "stock", "tarif",
                                        "utilisateur", "vente", "vente_d"}));

    // The lists are compared element by element, so moving a column in the script fails the test
    // just as renaming it does.
    struct Case {
        const char* table;
        std::vector<std::string> columns;
    } cases[] = {
        {"pdv",
         {"pv_id INTEGER pk", "pv_nom TEXT", "pv_ligne1 TEXT", "pv_ligne2 TEXT", "pv_cp TEXT", "pv_ville TEXT",
          "pv_tel TEXT", "pv_email TEXT", "pv_bloque INTEGER notnull", "pv_attente TINYINT(1) notnull =0",
          "pv_mixte TINYINT(1) notnull =0", "pv_ticket INTEGER", "pv_mpr1 TEXT notnull =''", "pv_mpr2 TEXT notnull =''",
          "pv_mpr3 TEXT notnull =''", "pv_mpr4 TEXT notnull =''", "pv_regroupe TINYINT(1) notnull =0"}},
        {"produit",
         {"p_id INTEGER pk", "p_pdv INTEGER", "p_famille INTEGER", "p_libelle TEXT", "p_dlc_req TINYINT(1) notnull",
          "p_unite INTEGER", "p_prix_vente TEXT", "p_participation TEXT", "p_fourn TEXT", "p_partmax INTEGER",
          "p_vendupoids INTEGER", "p_poids INTEGER", "p_supprime INTEGER", "p_partpourcent INTEGER",
          "p_solidaire TINYINT(1) notnull =0", "p_tension TINYINT(1) notnull =0"}},
        {"code", {"cod_id INTEGER pk", "cod_value TEXT notnull", "cod_prod INTEGER notnull"}},
        {"categories", {"cat_id INTEGER pk", "cat_libelle TEXT", "cat_pid INTEGER", "cat_stats INTEGER"}},
        {"client",
         {"c_id INTEGER pk", "c_nom TEXT", "c_prenom TEXT", "c_email TEXT", "c_solde INTEGER", "c_dated DATE",
          "c_datef DATE", "c_beneficiaire INTEGER", "c_org TEXT", "c_dernpass DATE", "c_solidaire TINYINT(1) notnull",
          "c_taux_solidaire INTEGER", "c_pdv INTEGER", "c_message TEXT"}},
        {"stock",
         {"s_id INTEGER pk", "s_pdv INTEGER", "s_produit INTEGER", "s_qte INTEGER", "s_lot TEXT", "s_dlc DATE",
          "s_dluo DATE", "s_etat INTEGER", "s_vendable INTEGER", "s_prixpromo INTEGER"}},
        {"tarif",
         {"t_id INTEGER pk", "t_client INTEGER", "t_cat INTEGER", "t_produit INTEGER", "t_qtemax INTEGER",
          "t_reduc INTEGER", "t_nprix INTEGER", "t_debut DATE", "t_fin DATE", "t_supprime TINYINT(1) notnull =0"}},
        {"utilisateur",
         {"u_id INTEGER pk", "u_pdv INTEGER", "u_login TEXT", "u_pass TEXT", "u_nom TEXT", "u_prenom TEXT"}},
        {"vente",
         {"v_id INTEGER pk", "v_pdv INTEGER", "v_client INTEGER", "v_date DATETIME", "v_total REAL", "v_rendu REAL",
          "v_caisse INTEGER", "v_faitpar INTEGER", "v_ticket INTEGER", "v_mp_esp REAL", "v_mp_chq REAL", "v_mp_cb REAL",
          "v_mp_autre REAL", "v_mp_r1 REAL", "v_mp_r2 REAL", "v_mp_r3 REAL", "v_mp_r4 REAL", "v_total_reel REAL"}},
        {"vente_d",
         {"vd_id INTEGER pk", "vd_vid INTEGER", "vd_produit INTEGER", "vd_qte INTEGER", "vd_prix INTEGER",
          "vd_part INTEGER", "vd_remise INTEGER", "vd_partpourcent INTEGER"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Columns(*db, c.table), c.columns) << c.table;
    }
    // AUTOINCREMENT everywhere but code, whose row number the engine assigns.
    auto sqlOf = Names(*db, "SELECT sql FROM sqlite_master WHERE name = 'code'");
    // Must stop the test on failure, because the next check reads element 0.
    ASSERT_EQ(sqlOf.size(), 1u);
    // sqlite_master keeps the text of the CREATE statement, so a search for the keyword shows how
    // the table was declared.
    EXPECT_EQ(sqlOf[0].find("AUTOINCREMENT"), std::string::npos);
    EXPECT_NE(Names(*db, "SELECT sql FROM sqlite_master WHERE name = 'vente'")[0].find("AUTOINCREMENT"),
              std::string::npos);

    // The counter table belongs to the migrations, not to the script.
    EXPECT_TRUE(Names(*db, "SELECT name FROM sqlite_master WHERE name = 'ticket_counter'").empty());
}

// Puts one row in each of two tables that the drop leaves alone, removes two others, and runs the
// script a second time. The rows would be gone if the script dropped or replaced a table that
// already exists.
TEST(InitSQL, RunsAgainWithoutTouchingTablesOrRowsAndRecreatesDroppedIndexes) {
    testsupport::TempDir dir;
    auto db = DB::Open((dir / "caisse.db").string());
    ASSERT_FALSE(db->ExecScript(db::InitSQL));
    ASSERT_FALSE(db->Exec("INSERT INTO code (cod_value, cod_prod) VALUES (?, ?)", {"3250390000013", 7}));
    ASSERT_FALSE(db->Exec("INSERT INTO vente_d (vd_vid, vd_produit) VALUES (1, 7)"));

    // Indexes that SQLite makes for its own constraints have a NULL sql and are left out. Sorting
    // by name matters for the second comparison: the indexes created again get new places in the
    // catalogue, so creation order would differ.
    const auto indexes = Names(*db,
                               "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                               "ORDER BY name");
    EXPECT_EQ(indexes,
              (std::vector<std::string>{"idx_code_value", "idx_stock_produit", "idx_tarif_client", "idx_vente_d_vid"}));

    // A refresh drops the reference tables (and so their indexes) and runs the script again.
    ASSERT_FALSE(db->ExecScript("DROP TABLE stock; DROP TABLE tarif;"));
    // Here code and vente_d still exist with their indexes while stock and tarif do not, so the
    // script has to accept both situations without an error.
    ASSERT_FALSE(db->ExecScript(db::InitSQL));
    EXPECT_EQ(Names(*db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
              indexes);
    EXPECT_EQ(Names(*db, "SELECT cod_value FROM code"), (std::vector<std::string>{"3250390000013"}));
    // The count is cast to text because Names reads each value into a string.
    EXPECT_EQ(Names(*db, "SELECT CAST(COUNT(*) AS TEXT) FROM vente_d"), (std::vector<std::string>{"1"}));
}

// EXPLAIN QUERY PLAN reports the plan SQLite would choose without running the query, so empty
// tables are enough. A change to an index's columns or to a query's conditions can make the
// planner scan the table instead, and the index name then disappears from the plan.
TEST(InitSQL, LookupsUseTheIndexes) {
    testsupport::TempDir dir;
    auto db = DB::Open((dir / "caisse.db").string());
    ASSERT_FALSE(db->ExecScript(db::InitSQL));
    struct Case {
        const char* query;
        const char* index;
    } cases[] = {
        {"SELECT cod_prod FROM code WHERE cod_value = '1' LIMIT 1", "idx_code_value"},
        {"SELECT SUM(s_qte) FROM stock WHERE s_produit = 1", "idx_stock_produit"},
        {"SELECT t_id FROM tarif WHERE t_client = 1 ORDER BY t_client DESC, t_cat DESC, t_produit DESC",
         "idx_tarif_client"},
        {"SELECT vd_id FROM vente_d WHERE vd_vid = 1", "idx_vente_d_vid"},
    };
    for (const auto& c : cases) {
        std::string plan;
        auto err = db->Query(std::string("EXPLAIN QUERY PLAN ") + c.query, {}, [&](const Stmt& st) {
            std::string detail;
            auto e = st.Scan(Col("detail", detail));
            // A plan can have several rows, for example a search followed by a sort, so they are
            // joined before the index name is looked for.
            plan += detail + "\n";
            return e;
        });
        ASSERT_FALSE(err) << err.message();
        EXPECT_NE(plan.find(c.index), std::string::npos) << c.query << "\n" << plan;
    }
}

}  // namespace
