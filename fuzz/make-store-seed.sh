#!/usr/bin/env bash
# Writes the store target's seed: a small database (512-byte pages) made by the
# schema script, with a few rows in each table. usage: make-store-seed.sh out.db
set -euo pipefail
out=${1:?usage: make-store-seed.sh out.db}
here=$(cd "$(dirname "$0")" && pwd)
rm -f "$out"
{
  echo "PRAGMA page_size = 512;"
  sed -n '/R"sql(/,/)sql"/p' "$here/../src/data/db/schema.cpp" | sed '1d;$d'
  cat <<'SQL'
INSERT INTO pdv (pv_id, pv_nom, pv_bloque, pv_ticket, pv_mpr1) VALUES (1, 'Épicerie', 0, 41, 'Bons');
INSERT INTO categories VALUES (1, 'Épicerie', 0, 1), (2, 'Sec', 1, 1), (3, 'Pâtes', 2, 0), (4, 'Boucle', 5, 0),
  (5, 'Boucle', 4, 0);
INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_unite, p_prix_vente, p_participation,
  p_fourn, p_partmax, p_vendupoids, p_poids, p_supprime, p_partpourcent, p_solidaire, p_tension)
  VALUES (1, 1, 3, 'Spaghetti', 0, 1, '1.35', '0.40', 'F', 0, 0, 500, 0, 30, 0, 1),
         (2, 1, 2, 'Lentilles', 1, 1, '2.10', '0.63', 'F', 0, 1, 0, 0, 30, 0, 0);
INSERT INTO code VALUES (1, '3017620422003', 1), (2, '42', 2);
INSERT INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, c_org,
  c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message)
  VALUES (1, 'Martin', 'Élodie', 'e@m.fr', 5000, '2026-01-01 00:00:00+01:00', '2026-12-31 00:00:00+01:00', 2,
          'CCAS', '2026-03-01 10:00:00+01:00', 0, 0, 1, 'bonjour'),
         (2, 'Durand', 'Paul', '', 0, '2026-01-01 00:00:00+01:00', '2027-01-01 00:00:00+01:00', 1, '', NULL, 1,
          10, 1, '');
INSERT INTO stock (s_id, s_pdv, s_produit, s_qte, s_dlc, s_dluo, s_etat, s_vendable)
  VALUES (1, 1, 1, 10, '2026-05-01 00:00:00+02:00', '2026-06-01 00:00:00+02:00', 1, 1);
INSERT INTO tarif VALUES (1, 1, 1, 0, 0, 50, 0, '2026-01-01 00:00:00+01:00', '2026-12-31 00:00:00+01:00', 0),
  (2, 1, 0, 1, 3, 20, 0, '2026-01-01 00:00:00+01:00', '2026-12-31 00:00:00+01:00', 0);
INSERT INTO utilisateur VALUES (1, 1, 'caisse', '5ebe2294ecd0e0f08eab7690d2a6ee69', 'Dupont', 'Anne');
INSERT INTO vente VALUES (1, 1, 1, '2026-03-15 10:00:00+01:00', 135, 0, 1, 1, NULL, 135, 0, 0, 0, 0, 0, 0, 0, 135);
INSERT INTO vente_d VALUES (1, 1, 1, 1, 135, 40, NULL, 30), (2, 1, 2, 250, 210, 63, 30, 30);
SQL
} | sqlite3 "$out"
sqlite3 "$out" 'VACUUM;'
