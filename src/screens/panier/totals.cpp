#include "screens/panier/totals.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/format/format.h"
#include "core/metier/state.h"
#include "screens/widgets/background.h"
#include "screens/widgets/gui.h"
#include "screens/widgets/sizablelabel.h"
#include "support/gofmt.h"

namespace ecran::panier {

total Total;

namespace {

std::atomic<bool> built{false};
std::thread totalsThread;

// On the GUI thread, where the basket changes: recompute and show.
void ShowTotals() {
    auto client = metier::CurrentClient.load();
    if (!client || !client->Panier || !Total.container) {
        return;
    }
    client->Panier->CalculateTotal();
    Total.Participation->SetText(
        QString::fromStdString(format::FormatCentsToEuro(client->Panier->ParticipationTotale)));
    Total.RealPrice->SetText(QString::fromStdString(format::FormatCentsToEuro(client->Panier->RealPriceTotal)));
    Total.ArticleCount->SetText(
        QString::fromStdString(ArticleCountText(static_cast<int>(client->Panier->Produits.size()))));
}

// For the life of the process: each signal hands the work to the GUI thread and
// goes back to waiting at once, so a sender on the GUI thread never waits long.
void TotalsTask(support::Chan<Signal>* totalChan) {
    while (totalChan->Recv()) {
        widgets::RunOnGui(ShowTotals);
    }
}

widgets::SizableLabel* Label(const char* name, float size, bool bold) {
    style::TextStyle st;
    st.Bold = bold;
    auto* l = new widgets::SizableLabel(QString(), size, QColor(Qt::white), st);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

std::string ArticleCountText(int lines) {
    return support::Sprintf("%d article%s", lines, lines > 1 ? "s" : "");
}

void StopTotalsForTest(support::Chan<Signal>* totalChan) {
    totalChan->Close();
    if (totalsThread.joinable()) {
        totalsThread.join();
    }
}

bool TotalsBuilt() {
    return built.load();
}

QWidget* MakeTotalContainer(support::Chan<Signal>* totalChan) {
    if (Total.container) {
        return Total.container;
    }
    Total.Participation = Label("totalParticipation", 34, true);
    Total.RealPrice = Label("totalRealPrice", 22, false);
    Total.ArticleCount = Label("totalArticleCount", 16, false);

    auto* box = new widgets::Background(widgets::kTotalBackground);
    box->setObjectName(QStringLiteral("totalBox"));
    auto* col = new QVBoxLayout(box);
    auto* top = new QHBoxLayout();
    top->addStretch(1);
    top->addWidget(Total.Participation);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(Total.ArticleCount);
    bottom->addStretch(1);
    bottom->addWidget(Total.RealPrice);
    col->addLayout(top);
    col->addLayout(bottom);
    Total.container = box;

    if (totalChan) {
        totalsThread = std::thread(TotalsTask, totalChan);
        // Ended before the statics go when the process returns from main.
        static support::Chan<Signal>* atExit = nullptr;
        atExit = totalChan;
        support::chan_detail::Lock();
        support::chan_detail::Cond();
        std::atexit([] { StopTotalsForTest(atExit); });
        built = true;
        // The task is running: this send completes as soon as it takes it.
        totalChan->Send(Signal{});
    }
    return box;
}

}  // namespace ecran::panier
