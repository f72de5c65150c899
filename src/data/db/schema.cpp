/*
 * Supplies one SQL script that brings the local database to its expected layout, whether it is
 * empty or already filled. Each statement is guarded by IF NOT EXISTS, which compares names only:
 * a table dropped beforehand comes back as defined here, while one still present keeps its old
 * columns even if the text has changed. So a column added here to vente would reach new databases
 * but not existing ones. Tables refer to each other by plain integer ids; no foreign key is
 * declared, so SQLite itself accepts a vente_d line whose sale is absent.
 */
#include "data/db/schema.h"

namespace db {

// The header must be included first: a const at namespace scope stays private to its file unless
// already declared extern, and other files would then fail to link. Dropping a table drops its
// indexes too, which is why the script creates them again; idx_vente_d_vid survives, so editing
// its columns under the same name changes nothing in an existing database. Column types act as
// SQLite affinities: 1250 cents in v_total is stored as 1250.0, and p_prix_vente, being TEXT,
// sorts 1000 before 150. An insert that omits a NOT NULL column without default, such as
// pv_bloque, fails.
const std::string_view InitSQL = R"sql(
-- Local database of the till.
--
-- This script runs at every opening of the database and again at every refresh
-- of the reference data, right after the eight reference tables (pdv, produit,
-- code, categories, client, stock, tarif, utilisateur) have been dropped. It is
-- therefore the authority for those eight tables: a new column of theirs is
-- declared here, and their indexes are created here after the tables.
--
-- The sales tables vente and vente_d are never rebuilt: they keep their first
-- form here and every change to them goes through the numbered migrations of
-- the store (PRAGMA user_version). ticket_counter is created by a migration.

CREATE TABLE IF NOT EXISTS pdv (
    pv_id INTEGER PRIMARY KEY AUTOINCREMENT,
    pv_nom TEXT,
    pv_ligne1 TEXT,
    pv_ligne2 TEXT,
    pv_cp TEXT,
    pv_ville TEXT,
    pv_tel TEXT,
    pv_email TEXT,
    pv_bloque INTEGER NOT NULL,
    pv_attente TINYINT(1) NOT NULL DEFAULT 0,
    pv_mixte TINYINT(1) NOT NULL DEFAULT 0,
    pv_ticket INTEGER,
    pv_mpr1 TEXT NOT NULL DEFAULT '',
    pv_mpr2 TEXT NOT NULL DEFAULT '',
    pv_mpr3 TEXT NOT NULL DEFAULT '',
    pv_mpr4 TEXT NOT NULL DEFAULT '',
    pv_regroupe TINYINT(1) NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS produit (
    p_id INTEGER PRIMARY KEY AUTOINCREMENT,
    p_pdv INTEGER,
    p_famille INTEGER,
    p_libelle TEXT,
    p_dlc_req TINYINT(1) NOT NULL,
    p_unite INTEGER,
    p_prix_vente TEXT,
    p_participation TEXT,
    p_fourn TEXT,
    p_partmax INTEGER,
    p_vendupoids INTEGER,
    p_poids INTEGER,
    p_supprime INTEGER,
    p_partpourcent INTEGER,
    p_solidaire TINYINT(1) DEFAULT 0 NOT NULL,
    p_tension TINYINT(1) DEFAULT 0 NOT NULL
);

CREATE TABLE IF NOT EXISTS code (
    cod_id INTEGER PRIMARY KEY,
    cod_value TEXT NOT NULL,
    cod_prod INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS categories (
    cat_id INTEGER PRIMARY KEY AUTOINCREMENT,
    cat_libelle TEXT,
    cat_pid INTEGER,
    cat_stats INTEGER
);

CREATE TABLE IF NOT EXISTS client (
    c_id INTEGER PRIMARY KEY AUTOINCREMENT,
    c_nom TEXT,
    c_prenom TEXT,
    c_email TEXT,
    c_solde INTEGER,
    c_dated DATE,
    c_datef DATE,
    c_beneficiaire INTEGER,
    c_org TEXT,
    c_dernpass DATE,
    c_solidaire TINYINT(1) NOT NULL,
    c_taux_solidaire INTEGER,
    c_pdv INTEGER,
    c_message TEXT
);

CREATE TABLE IF NOT EXISTS stock (
    s_id INTEGER PRIMARY KEY AUTOINCREMENT,
    s_pdv INTEGER,
    s_produit INTEGER,
    s_qte INTEGER,
    s_lot TEXT,
    s_dlc DATE,
    s_dluo DATE,
    s_etat INTEGER,
    s_vendable INTEGER,
    s_prixpromo INTEGER
);

CREATE TABLE IF NOT EXISTS tarif (
    t_id INTEGER PRIMARY KEY AUTOINCREMENT,
    t_client INTEGER,
    t_cat INTEGER,
    t_produit INTEGER,
    t_qtemax INTEGER,
    t_reduc INTEGER,
    t_nprix INTEGER,
    t_debut DATE,
    t_fin DATE,
    t_supprime TINYINT(1) NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS utilisateur (
    u_id INTEGER PRIMARY KEY AUTOINCREMENT,
    u_pdv INTEGER,
    u_login TEXT,
    u_pass TEXT,
    u_nom TEXT,
    u_prenom TEXT
);

CREATE TABLE IF NOT EXISTS vente (
    v_id INTEGER PRIMARY KEY AUTOINCREMENT,
    v_pdv INTEGER,
    v_client INTEGER,
    v_date DATETIME,
    v_total REAL,
    v_rendu REAL,
    v_caisse INTEGER,
    v_faitpar INTEGER,
    v_ticket INTEGER,
    v_mp_esp REAL,
    v_mp_chq REAL,
    v_mp_cb REAL,
    v_mp_autre REAL,
    v_mp_r1 REAL,
    v_mp_r2 REAL,
    v_mp_r3 REAL,
    v_mp_r4 REAL,
    v_total_reel REAL
);

CREATE TABLE IF NOT EXISTS vente_d (
    vd_id INTEGER PRIMARY KEY AUTOINCREMENT,
    vd_vid INTEGER,
    vd_produit INTEGER,
    vd_qte INTEGER,
    vd_prix INTEGER,
    vd_part INTEGER,
    vd_remise INTEGER,
    vd_partpourcent INTEGER
);

-- Indexes of the lookups made while selling: a scanned code, the stock of a
-- product, the tariffs of a client and the lines of a sale.
CREATE INDEX IF NOT EXISTS idx_code_value ON code (cod_value);
CREATE INDEX IF NOT EXISTS idx_stock_produit ON stock (s_produit);
CREATE INDEX IF NOT EXISTS idx_tarif_client ON tarif (t_client);
CREATE INDEX IF NOT EXISTS idx_vente_d_vid ON vente_d (vd_vid);
)sql";

}  // namespace db
