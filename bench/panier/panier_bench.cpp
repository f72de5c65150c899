// Scan to line on the basket screen, under the offscreen platform: from the
// submission of a product code in the code entry (a basket of 100 lines, a
// catalogue of 100 000 products with 200 000 codes in the real SQLite store) to
// the new line shown and selected and the totals box showing the new count.
// The monitor and the totals task run on the screen channels as in the till.
// Beside it, the floor: the store's durable insert of one basket line (its
// commit included) alone, on the same store; run both with
// --benchmark_enable_random_interleaving=true to compare them.
// Instructions per scan: run BM_ScanToLine under valgrind --tool=callgrind
// --collect-atstart=no; the timed scans alone are counted (the bench turns the
// count on and off around each), 1000 of them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "benchshop/screen_till.h"
#include "benchshop/shop_data.h"
#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "data/store/sqlco.h"
#include "screens/numpad/numpad.h"
#include "screens/panier/basketmodel.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/manager.h"
#include "screens/panier/monitor.h"
#include "screens/panier/screen.h"
#include "screens/panier/tables.h"
#include "screens/panier/totals.h"
#include "screens/style/theme.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/sizablelabel.h"
#include "screens/widgets/window.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Turns callgrind's count on or off; nothing outside valgrind.
#define TOGGLE_COUNT() CALLGRIND_TOGGLE_COLLECT
#else
#define TOGGLE_COUNT()
#endif

namespace {

namespace fs = std::filesystem;
namespace panier = ecran::panier;

constexpr int kProduits = 100000;
constexpr int kLignes = 100;

std::string CodeOf(int produit, int k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "3%012d", produit * 2 + k);
    return buf;
}

using benchshop::Must;

void Fill(store::Sqlco& s) {
    std::mt19937 rng(42);
    auto tx = s.DB()->Begin();
    Must(tx ? support::Error() : tx.error(), "begin");
    auto& c = tx->conn();
    Must(c.Exec("INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, "
                "pv_bloque, pv_ticket) VALUES (1, 'Épicerie', '', '', '', '', '', '', 0, 0)"),
         "pdv");
    auto cat = c.Prepare("INSERT INTO categories VALUES (?, ?, 0, 0)");
    for (int i = 1; i <= 50; ++i) {
        Must(cat->Exec({i, "Catégorie " + std::to_string(i)}), "categorie");
    }
    auto produit = c.Prepare(
        "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_tension, p_unite, p_prix_vente, "
        "p_participation, p_vendupoids, p_poids, p_fourn, p_partmax, p_partpourcent, p_solidaire) "
        "VALUES (?, 1, ?, ?, 0, 0, 0, ?, ?, ?, 0, '', 0, 50, 1)");
    auto code = c.Prepare("INSERT INTO code (cod_value, cod_prod) VALUES (?, ?)");
    auto stock = c.Prepare("INSERT INTO stock (s_id, s_produit, s_qte, s_dlc, s_dluo) VALUES (?, ?, 1000, ?, NULL)");
    for (int p = 1; p <= kProduits; ++p) {
        Must(produit->Exec({p, 1 + static_cast<int>(rng() % 50), "Produit alimentaire numéro " + std::to_string(p),
                            static_cast<double>(rng() % 2000) / 100.0, static_cast<double>(rng() % 1000) / 100.0,
                            rng() % 10 == 0}),
             "produit");
        for (int k = 0; k < 2; ++k) {
            Must(code->Exec({CodeOf(p, k), p}), "code");
        }
        Must(stock->Exec({p, p, "2027-01-15 00:00:00+00:00"}), "stock");
    }
    cat = {};
    produit = {};
    code = {};
    stock = {};
    Must(tx->End({}), "commit");
    Must(s.DB()->ExecScript("ANALYZE"), "analyze");
}

// The screen, the store and a client with 100 lines, made once.
struct Screen {
    // CAISSE_BENCH_DIR places the store elsewhere (a memory file system shows
    // the time spent outside the disk's flushes).
    fs::path dir = benchshop::ScreenBenchFolder("panier_bench");
    std::shared_ptr<store::Sqlco> db;
    ecran::widgets::Window* window = nullptr;
    std::mt19937 rng{7};

    Screen() {
        db = benchshop::OpenScreenTill(dir, "panier_bench", Fill);
        auto client = std::make_shared<metier::Client>();
        client->ID = 1;
        client->PdvID = 1;
        client->Solde = 100000000;
        auto vente = db->CreateTempVente(*client);
        Must(vente ? support::Error() : vente.error(), "vente");
        client->Panier->VenteID = *vente;
        metier::CurrentClient = client;

        static support::Chan<std::string> numPad;
        static support::Chan<panier::Signal> panierChan;
        static support::Chan<panier::Signal> totalChan;
        static support::Chan<std::string> messageChan;
        const panier::Channels chans{&numPad, &panierChan, &totalChan, &messageChan};
        window = benchshop::MakeMainWindow();
        // Laid out as the till lays out its basket page: the basket on the
        // left, the totals above the number pad in the right column.
        auto* central = new QWidget();
        auto* row = new QHBoxLayout(central);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(2);
        row->addWidget(panier::GetBasketLeft(panier::Deps{chans, nullptr, window}), 1);
        auto* separator = new QFrame();
        separator->setFrameShape(QFrame::VLine);
        row->addWidget(separator);
        auto* right = new QWidget();
        auto* column = new QVBoxLayout(right);
        column->addWidget(panier::MakeTotalContainer(&totalChan));
        column->addWidget(ecran::numpad::GetNumPad(&numPad));
        column->addStretch(1);
        row->addWidget(right);
        window->setCentralWidget(central);
        panier::StartChannelMonitoring(chans);
        window->show();
        QCoreApplication::processEvents();
        for (int i = 0; i < kLignes; ++i) {
            Submit();
        }
    }

    // Types a random code and presses Enter in the code entry.
    void Submit() {
        const int p = 1 + static_cast<int>(rng() % kProduits);
        auto* entry = panier::Panier.CodeEntry;
        entry->setFocus();
        entry->setText(QString::fromStdString(CodeOf(p, static_cast<int>(rng() % 2))));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(entry, &press);
        WaitShown();
    }

    // Until the last line is shown, selected and counted in the totals box.
    void WaitShown() const {
        const int lines = static_cast<int>(metier::CurrentClient.load()->Panier->Produits.size());
        const QString count = QString::fromStdString(panier::ArticleCountText(lines));
        for (;;) {
            QCoreApplication::processEvents();
            if (panier::Tables->Panier->Model()->rowCount({}) == lines &&
                panier::Tables->Panier->currentIndex().row() == lines - 1 &&
                panier::Total.ArticleCount->Text == count) {
                return;
            }
        }
    }
};

Screen& Get() {
    // Never destroyed (the screen's tasks run until the process ends); its
    // folder goes at exit.
    static Screen* screen = new Screen();
    return *screen;
}

void BM_ScanToLine(benchmark::State& state) {
    Screen& s = Get();
    for (auto _ : state) {
        TOGGLE_COUNT();
        s.Submit();
        TOGGLE_COUNT();
        state.PauseTiming();
        // Back to 100 lines: the line just added goes, and is gone from the
        // screen (rows, totals, the paint of the whole view it causes) before
        // the next scan, which would otherwise pay for part of it.
        panier::TapDelete();
        s.WaitShown();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The line insert a scan makes, with its commit, and nothing else.
void BM_LineInsertAlone(benchmark::State& state) {
    Screen& s = Get();
    std::mt19937 rng(11);
    const int64_t vente = metier::CurrentClient.load()->Panier->VenteID;
    for (auto _ : state) {
        metier::VenteD line;
        line.Vid = vente;
        line.ProduitID = 1 + static_cast<int>(rng() % kProduits);
        line.CodeProduit = CodeOf(static_cast<int>(line.ProduitID), 0);
        line.Quantite = 1;
        line.Prix = 250;
        line.Participation = 125;
        line.PartPourcent = 50;
        auto id = s.db->CreateTempVenteD(line);
        state.PauseTiming();
        Must(id ? support::Error() : id.error(), "line");
        Must(s.db->DeleteVenteD(vente, *id), "delete");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LineInsertAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanToLine)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
