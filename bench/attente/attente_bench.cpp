// Opening the waiting list of the client screen with 1 000 parked baskets, under
// the offscreen platform, in the real SQLite store: from the call that builds the
// block (it reads the list again from the unfinished sales) to the block shown
// and painted in the window. Each client has a few tariffs and its sale one line.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "benchshop/screen_till.h"
#include "benchshop/shop_data.h"
#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "data/store/sqlco.h"
#include "screens/client/attente.h"
#include "screens/style/theme.h"
#include "screens/widgets/window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kClients = 1000;
constexpr int kTarifsParClient = 3;

using benchshop::Must;

// Writes one sales point, then for ids 1 to 1000 a client, its tariffs, one sale and one line. It
// is a single transaction, so the 6 001 rows cost one commit.
void Fill(store::Sqlco& s) {
    auto tx = s.DB()->Begin();
    Must(tx ? support::Error() : tx.error(), "begin");
    auto& c = tx->conn();
    Must(c.Exec("INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, "
                "pv_bloque, pv_ticket) VALUES (1, 'Épicerie', '', '', '', '', '', '', 0, 0)"),
         "pdv");
    auto client = c.Prepare(
        "INSERT INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, c_org, "
        "c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message) VALUES (?, ?, ?, '', 100000, "
        "'2024-01-01 00:00:00+01:00', '2099-01-01 00:00:00+01:00', 0, '', NULL, 0, 0, 1, '')");
    auto tarif = c.Prepare(
        "INSERT INTO tarif (t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin) VALUES "
        "(?, ?, 0, 0, 20, 0, '2024-01-01 00:00:00+01:00', '2099-01-01 00:00:00+01:00')");
    // v_ticket stays NULL, which leaves the sale unfinished and so on the waiting list. The sale
    // takes its client's id, so the line inserted for it can use that same id as vd_vid.
    auto vente = c.Prepare(
        "INSERT INTO vente (v_id, v_client, v_pdv, v_ticket, v_date) VALUES (?, ?, 1, NULL, "
        "'2026-03-01 10:00:00+01:00')");
    auto line = c.Prepare(
        "INSERT INTO vente_d (vd_vid, vd_produit, vd_qte, vd_prix, vd_part, vd_partpourcent, vd_code) "
        "VALUES (?, 1, 1, 200, 100, 50, '3000000000001')");
    for (int id = 1; id <= kClients; ++id) {
        Must(client->Exec({id, "Nom" + std::to_string(id), "Prénom" + std::to_string(id)}), "client");
        for (int t = 1; t <= kTarifsParClient; ++t) {
            Must(tarif->Exec({id, t}), "tarif");
        }
        Must(vente->Exec({id, id}), "vente");
        Must(line->Exec({id}), "ligne");
    }
    client = {};
    tarif = {};
    vente = {};
    line = {};
    Must(tx->End({}), "commit");
    // Gives SQLite's query planner statistics on the filled tables, so it has to follow the
    // inserts.
    Must(s.DB()->ExecScript("ANALYZE"), "analyze");
}

// dir is set by its initialiser before the constructor's body hands it to OpenScreenTill. That
// call also creates the QApplication, so no widget may be built ahead of it.
struct Screen {
    fs::path dir = benchshop::ScreenBenchFolder("attente_bench");
    std::shared_ptr<store::Sqlco> db;
    ecran::widgets::Window* window = nullptr;
    QVBoxLayout* column = nullptr;
    std::shared_ptr<application::EventChan> events = std::make_shared<application::EventChan>();

    Screen() {
        db = benchshop::OpenScreenTill(dir, "attente_bench", Fill);
        window = benchshop::MakeMainWindow();
        auto* central = new QWidget();
        column = new QVBoxLayout(central);
        window->setCentralWidget(central);
        window->show();
        QCoreApplication::processEvents();
    }

    // Builds the block from the store, shows it and paints the window.
    QWidget* Open() {
        // Empties the list left by the previous opening, so that GetWaitingList starts from the
        // store again.
        metier::ClientsEnAttente.clear();
        QWidget* block = ecran::client::GetWaitingList(events);
        column->addWidget(block);
        block->show();
        window->repaint();
        QCoreApplication::processEvents();
        return block;
    }
};

// The first call fills the store and makes the window. The benchmarks call it ahead of their
// loops, which keeps that set-up out of the timings.
Screen& Get() {
    // Never destroyed; its folder goes at exit.
    static Screen* screen = new Screen();
    return *screen;
}

void BM_OpenWaitingList(benchmark::State& state) {
    Screen& s = Get();
    for (auto _ : state) {
        QWidget* block = s.Open();
        state.PauseTiming();
        // Checked with the clock stopped: an opening that listed fewer than 1 000 clients, or made
        // no buttons, would give a time that means nothing.
        if (metier::ClientsEnAttente.size() != static_cast<size_t>(kClients) ||
            ecran::client::WaitingList().Btns.empty()) {
            state.SkipWithError("the list does not show the parked clients");
            break;
        }
        // Deleting the block also takes it out of the column; otherwise the next opening would lay
        // out and paint the old blocks as well.
        delete block;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The process's peak resident size, in MB, after the openings.
void BM_OpenWaitingListPeak(benchmark::State& state) {
    Screen& s = Get();
    for (auto _ : state) {
        QWidget* block = s.Open();
        state.PauseTiming();
        delete block;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200 MB. The peak covers the whole life
    // of the process, filling the store included.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// This one has to stay registered first, because a peak never goes down: after the other benchmark
// it would include that one's 50 openings (5 repetitions of 10).
BENCHMARK(BM_OpenWaitingListPeak)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenWaitingList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
