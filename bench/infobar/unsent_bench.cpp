// Opening the list of unsent sales from the status bar's menu, under the
// offscreen platform: 5 000 finished sales waiting in the real SQLite store (a
// day with the server down), from the menu entry's action to the pop-up shown
// and painted. The resident memory after the openings is reported too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>

#include "benchshop/screen_till.h"
#include "benchshop/shop_data.h"
#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "data/store/sqlco.h"
#include "screens/infobar/menu.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/window.h"
#include "support/timeutil.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVentes = 5000;

using benchshop::Must;

// The second figure of statm is the resident size in pages: 25600 pages of 4096 bytes make 100 MB.
// If the file cannot be read, the result is 0.
double ResidentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Till {
    fs::path dir = benchshop::ScreenBenchFolder("infobar_bench");
    std::shared_ptr<store::Sqlco> db;
    ecran::widgets::Window* window = nullptr;

    Till() {
        // Only the sales point and its ticket counter go in here; the sales are posted below, once
        // OpenScreenTill has given the store to the sale core.
        db = benchshop::OpenScreenTill(dir, "infobar_bench", [](store::Sqlco& s) {
            Must(s.DB()->ExecScript(
                     "INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, "
                     "pv_bloque, pv_ticket) VALUES (1, 'Épicerie', '', '', '', '', '', '', 0, 0);"
                     "INSERT INTO ticket_counter (pv_id, last_ticket) VALUES (1, 0)"),
                 "pdv");
        });
        for (int i = 0; i < kVentes; ++i) {
            const auto u = static_cast<unsigned>(i);
            vente::Model v;
            v.PdvID = 1;
            v.ClientID = 1000 + i % 700;
            // Spreads the sales over one day: i = 4999 gives 8 + 8 = 16 hours, 499 % 60 = 19
            // minutes and 4999 % 60 = 19 seconds. With more than 9 600 sales the hour would pass
            // 23.
            v.Date = support::Time::LocalCivil({2026, 2, 3, 8 + u / 600, (u / 10) % 60, u % 60, 0});
            v.Total = 150 + 7 * i;
            v.TotalReel = 400 + 13 * i;
            v.MpEsp = v.Total;
            v.Caisse = 1;
            v.FaitPar = 1;
            auto posted = db->PostLocalVente(v, {}, 0);
            Must(posted ? support::Error() : posted.error(), "vente");
        }
        window = benchshop::MakeMainWindow();
        window->setCentralWidget(new QWidget());
        window->show();
        QCoreApplication::processEvents();
    }

    // Only the window and the session are given; the other dependencies are null in this
    // benchmark.
    infobar::Deps Deps() { return infobar::Deps{nullptr, nullptr, window, &metier::GetSession(), nullptr, nullptr}; }

    // The list shown now, if any.
    QDialog* Shown() const {
        for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("ventesPopup"))) {
            // A closed pop-up stays a child of the window until it is deleted, so being found by
            // name is not enough.
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
};

Till& Get() {
    // Never destroyed; its folder goes at exit.
    static Till* till = new Till();
    return *till;
}

void BM_OpenUnsentSales(benchmark::State& state) {
    Till& t = Get();
    for (auto _ : state) {
        infobar::openVentesNotSync(t.Deps());
        QDialog* list = nullptr;
        // The pop-up need not be visible when the menu action returns, so events are run until it
        // is; that wait is part of the measured time.
        while ((list = t.Shown()) == nullptr) {
            QCoreApplication::processEvents();
        }
        list->repaint();
        state.PauseTiming();
        list->findChild<QPushButton*>(QStringLiteral("closeVentes"))->click();
        QCoreApplication::processEvents();
        // Carries out the pending deleteLater() calls, which processEvents() can leave waiting
        // outside a running event loop. Closed lists would otherwise gather under the window and
        // swell the memory figure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Read once the 20 openings are over, with the last list closed.
    state.counters["resident_MB"] = ResidentMB();
}

BENCHMARK(BM_OpenUnsentSales)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
