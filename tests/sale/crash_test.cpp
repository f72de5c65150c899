// Kills a till in the middle of its sales, many times, and checks after each kill
// that the database holds only whole sales, that no basket is both stored and
// still open, and that a restart's waiting list shows exactly the open baskets.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "core/cfg/preferences.h"
#include "core/metier/attente.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "data/store/sqlco.h"
#include "testsupport/process.h"
#include "testsupport/sales_check.h"
#include "testsupport/temp_dir.h"

namespace {

using store::sql::DB;
using store::sql::Stmt;

constexpr int64_t kSoldeInitial = 100000000;

using testsupport::sales::Int;

// The open baskets: unfinished sale id -> client, for sales that have lines.
std::map<int64_t, int64_t> OpenBaskets(DB& db) {
    std::map<int64_t, int64_t> out;
    auto err =
        db.Query("SELECT v_id, v_client FROM vente WHERE v_ticket IS NULL AND v_id IN (SELECT vd_vid FROM vente_d)", {},
                 [&](const Stmt& st) {
                     int64_t id = 0, client = 0;
                     if (auto e = st.Read(0, id)) {
                         return e;
                     }
                     auto e = st.Read(1, client);
                     out[id] = client;
                     return e;
                 });
    EXPECT_FALSE(err) << err.message();
    return out;
}

// Checks the sales tables; gives the number of stored sales.
int64_t CheckWholeSales(const std::filesystem::path& file) {
    auto db = DB::Open(file.string());
    // Ticket numbers 1..n without gap or repeat, and the counter on n.
    const int64_t stored = testsupport::sales::CheckTicketNumbers(*db);
    // Every stored sale has all its lines (the cheque holds their number), its total
    // and its real-price total.
    EXPECT_EQ(Int(*db,
                  "SELECT COUNT(*) FROM vente v WHERE v_ticket NOT NULL AND (v_mp_chq != (SELECT COUNT(*) FROM "
                  "vente_d WHERE vd_vid = v.v_id) OR v_total != (SELECT COALESCE(SUM(vd_qte * vd_part), 0) FROM "
                  "vente_d WHERE vd_vid = v.v_id) OR v_total_reel != (SELECT COALESCE(SUM(vd_qte * vd_prix), 0) "
                  "FROM vente_d WHERE vd_vid = v.v_id) OR v_mp_chq = 0)"),
              0);
    // Each balance went down by its client's stored totals, and by nothing else.
    EXPECT_EQ(Int(*db,
                  "SELECT COUNT(*) FROM client c WHERE c_solde + (SELECT COALESCE(SUM(v_total), 0) FROM vente "
                  "WHERE v_ticket NOT NULL AND v_client = c.c_id) != " +
                      std::to_string(kSoldeInitial)),
              0);
    // No basket is both stored (the change holds the id of the sale that held it)
    // and still open, and no stored basket was stored twice.
    EXPECT_EQ(Int(*db,
                  "SELECT COUNT(*) FROM vente o WHERE o.v_ticket IS NULL AND o.v_id IN "
                  "(SELECT v_rendu FROM vente WHERE v_ticket NOT NULL)"),
              0);
    EXPECT_EQ(Int(*db, "SELECT COUNT(*) - COUNT(DISTINCT v_rendu) FROM vente WHERE v_ticket NOT NULL"), 0);
    // At most one open basket per client.
    EXPECT_EQ(Int(*db,
                  "SELECT COUNT(*) FROM (SELECT v_client FROM vente WHERE v_ticket IS NULL AND v_id IN "
                  "(SELECT vd_vid FROM vente_d) GROUP BY v_client HAVING COUNT(*) > 1)"),
              0);
    db->Close();
    return stored;
}

// What a restarted till shows: the waiting list rebuilt through the sale core,
// each parked basket loading with its stored lines.
void CheckRestart(const std::filesystem::path& dir) {
    std::map<int64_t, int64_t> open;
    {
        auto db = DB::Open((dir / "caisse.db").string());
        open = OpenBaskets(*db);
        db->Close();
    }
    auto s = store::OpenDB(dir.string());
    ASSERT_TRUE(s);
    ASSERT_FALSE((*s)->Migrate());
    ASSERT_FALSE(metier::Setup(*s, "http://127.0.0.1:9"));
    auto pdv = (*s)->GetPdvByID(1);
    ASSERT_TRUE(pdv);
    metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(*pdv));
    metier::ClientsEnAttente.clear();
    ASSERT_FALSE(metier::GetEnAttentes());
    std::map<int64_t, int64_t> parked;
    for (const auto& c : *metier::ClientsEnAttente.Load()) {
        parked[c->Panier->VenteID] = c->ID;
        auto lines = (*s)->GetVentesD(c->Panier->VenteID);
        ASSERT_TRUE(lines);
        ASSERT_FALSE(metier::LoadPanier(c));
        EXPECT_EQ(c->Panier->Produits.size(), lines->size());
        EXPECT_FALSE(c->Panier->Produits.empty());
    }
    EXPECT_EQ(parked, open);
    metier::ClientsEnAttente.clear();
    metier::GetSession().SetCurrentPdv(nullptr);
    store::CloseDB(**s);
}

TEST(SaleCrash, KilledSalesLeaveWholeSalesAndTheOpenBasketsParked) {
    testsupport::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_FALSE(cfg::SavePreferences(cfg::GetDefaultPreferences()));
    {
        auto s = store::OpenDB(dir.path().string());
        ASSERT_TRUE(s);
        ASSERT_FALSE((*s)->Migrate());
        std::string script =
            "INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, pv_bloque, "
            "pv_ticket) VALUES (1, 'Port', '', '', '', '', '', '', 0, 0);"
            "INSERT INTO ticket_counter VALUES (1, 0);"
            "INSERT INTO categories VALUES (1, 'Épicerie', 0, 0);";
        for (int c = 1; c <= 5; ++c) {
            script +=
                "INSERT INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, "
                "c_org, c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message) VALUES (" +
                std::to_string(c) + ", 'Client', 'Paul', '', " + std::to_string(kSoldeInitial) +
                ", '2020-01-01 00:00:00+00:00', '2099-01-01 00:00:00+00:00', 0, '', NULL, 0, 0, 1, '');";
        }
        for (int p = 1; p <= 20; ++p) {
            script +=
                "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_tension, p_unite, "
                "p_prix_vente, p_participation, p_vendupoids, p_poids, p_fourn, p_partmax, p_partpourcent, "
                "p_solidaire) VALUES (" +
                std::to_string(p) + ", 1, 1, 'Produit " + std::to_string(p) + "', 0, 0, 0, " + std::to_string(p) +
                ".5, " + std::to_string(p) +
                ".25, 0, 0, '', 0, 50, 1);"
                "INSERT INTO code (cod_value, cod_prod) VALUES ('p" +
                std::to_string(p) + "', " + std::to_string(p) + ");";
        }
        auto err = (*s)->DB()->ExecScript(script);
        ASSERT_FALSE(err) << err.message();
        store::CloseDB(**s);
    }

    std::mt19937 rng(std::random_device{}());
    constexpr int kKills = 16;
    int64_t stored = 0;
    for (int i = 0; i < kKills; ++i) {
        testsupport::Process writer(CAISSE_SALE_WRITER, {dir.path().string(), std::to_string(rng())});
        auto ready = writer.ReadLine(std::chrono::seconds(60));
        ASSERT_EQ(ready.value_or("<nothing>"), "ready");
        // Every other round lets the writer store a sale first, so that a slow
        // machine still sees sales stored; the kill then falls anywhere after it.
        if (i % 2 == 1) {
            auto line = writer.ReadLine(std::chrono::seconds(120));
            ASSERT_EQ(line.value_or("<nothing>"), "stored");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500000));
        ASSERT_TRUE(writer.Running()) << "the writer stopped on its own";
        ASSERT_EQ(::kill(writer.pid(), SIGKILL), 0);
        EXPECT_EQ(writer.Wait(std::chrono::seconds(20)), 128 + SIGKILL);
        const int64_t now = CheckWholeSales(dir / "caisse.db");
        EXPECT_GE(now, stored);
        stored = now;
        CheckRestart(dir.path());
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(stored, 0);
    std::printf("%lld sales stored over %d kills\n", static_cast<long long>(stored), kKills);
}

}  // namespace
