/*
 * Draws the status bar and keeps its connection dot up to date. Get stores its dependencies,
 * builds the bar on the first call and refreshes the session's texts and the mode colour on each
 * call, all on the GUI thread. The first build also starts a detached thread that repeats
 * StatusCycle with a pause between rounds. That thread does the connection and version checks,
 * then queues the repaint of the dot to the bar's own thread, so widgets are changed only there.
 * Both sides share the one Info object.
 */
#include "screens/infobar/infobar.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include "core/client/tarif.h"
#include "core/metier/state.h"
#include "core/metier/synchro.h"
#include "screens/widgets/hoverablelabel.h"
#include "support/timeutil.h"

namespace infobar {

namespace {

// U+2B24 BLACK LARGE CIRCLE between two blanks on each side.
const char* const kDot = "  \u2B24  ";

// Atomic because the status thread reads it before each pause while another thread may set it.
std::atomic<std::chrono::milliseconds::rep> cycleMillis{10000};

struct Info {
    InfobarUI ui;
    Deps deps;
    QPointer<QFrame> bar;
    std::shared_ptr<Version> version;  // set before the status task starts
    std::thread task;
    // The status task's pause; never destroyed, like the task that waits on it.
    std::mutex pauseMu;
    std::condition_variable pause;
};

// Exists from program start; its widgets are made on the first Get.
Info& info() {
    // Allocated and never deleted: the detached status thread may still use it while the program's
    // static objects are being destroyed.
    static Info* i = new Info();
    return *i;
}

// All four parts are written as 0 to 255, alpha included: red becomes "rgba(220, 20, 60, 180)".
QString Css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void PaintDot(const QColor& color, const QString& tooltip) {
    InfobarUI& ui = info().ui;
    ui.dotColor = color;
    ui.pingDot->setStyleSheet(QStringLiteral("color: %1;").arg(Css(color)));
    ui.hoverablePingDot->UpdateToolTipText(tooltip);
}

void PaintBackground(const QColor& color) {
    InfobarUI& ui = info().ui;
    // The selector needs the object name "infobar" given in makeInfobar; it keeps the colour off
    // the labels inside the bar.
    ui.barContainer->setStyleSheet(QStringLiteral("QFrame#infobar { background-color: %1; }").arg(Css(color)));
    ++ui.backgroundPaints;
}

// Needs a session in the dependencies, as it is used without a check. The user and point of sale
// texts are cleared first, so a logout leaves them blank instead of showing the previous ones.
void update() {
    Info& in = info();
    InfobarUI& ui = in.ui;
    metier::Session& session = *in.deps.session;

    ui.hoteLabel->clear();
    ui.hoteValue->clear();
    if (auto user = session.GetCurrentUser()) {
        ui.hoteLabel->setText(QStringLiteral("Hôte:"));
        ui.hoteValue->setText(QString::fromStdString(Initials(*user)));
    }
    ui.pdvValue->clear();
    if (auto pdv = session.GetCurrentPdv()) {
        ui.pdvValue->setText(QString::fromStdString(pdv->Nom));
    }
    ui.dateLabel->setText(QString::fromStdString(support::FormatDate(support::Now(), support::DateLayout::DotsYY)));
    ui.caisseValue->setText(QString::fromStdString(session.GetCaisseNum()));
    // The menu and its badge come with the menu of the bar.

    const std::string mode = in.deps.prefs ? in.deps.prefs->Mode : std::string();
    // The paint count matters on the first call: ui.mode starts empty, so an empty mode would look
    // unchanged and the bar would never get its colour.
    if (mode == ui.mode && ui.backgroundPaints > 0) {
        return;
    }
    ui.mode = mode;
    PaintBackground(ModeColor(mode));
}

void StatusLoop() {
    for (;;) {
        StatusCycle();
        // The lock is taken after the cycle, so the checks run without it. An early wake-up is
        // harmless: the next cycle just starts sooner.
        std::unique_lock lk(info().pauseMu);
        info().pause.wait_for(lk, std::chrono::milliseconds(cycleMillis.load()));
    }
}

QLabel* Label(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

void makeInfobar() {
    Info& in = info();
    InfobarUI& ui = in.ui;
    auto* bar = new QFrame();
    bar->setObjectName(QStringLiteral("infobar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    in.bar = bar;
    ui.barContainer = bar;

    ui.pingDot = Label(QString::fromUtf8(kDot), "pingDot");
    ui.hoverablePingDot = ecran::widgets::NewHoverableLabel(ui.pingDot, QStringLiteral("Chargement..."), in.deps.win);
    // Comes after both the dot and its hoverable wrapper exist, since PaintDot changes the two.
    // Grey stays until the first cycle reports.
    PaintDot(grey, QStringLiteral("Chargement..."));
    ui.versionValue = Label(QString::fromStdString(metier::GetVersion()).trimmed(), "versionValue");
    ui.caisseValue = Label(QString(), "caisseValue");
    ui.hoteLabel = Label(QString(), "hoteLabel");
    ui.hoteValue = Label(QString(), "hoteValue");
    ui.pdvValue = Label(QString(), "pdvValue");
    ui.dateLabel = Label(QString(), "dateLabel");

    ui.menuButton = new QToolButton();
    ui.menuButton->setObjectName(QStringLiteral("menuButton"));
    ui.menuButton->setIcon(QIcon::fromTheme(QStringLiteral("open-menu")));
    // An icon theme without "open-menu" gives a null icon, and the button would show nothing.
    if (ui.menuButton->icon().isNull()) {
        ui.menuButton->setText(QStringLiteral("\u2630"));  // the trigram for heaven: three bars
    }
    ui.menuButton->setAutoRaise(true);
    // The menu's entries (synchronisation, unsent sales, settings) come with the
    // menu of the bar; until then the button opens the menu as it stands.
    auto* menu = new QMenu(ui.menuButton);
    ui.menuButton->setMenu(menu);
    ui.menuButton->setPopupMode(QToolButton::InstantPopup);

    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(ui.hoverablePingDot);
    row->addWidget(new QLabel(QStringLiteral("Version:")));
    row->addWidget(ui.versionValue);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Caisse:")));
    row->addWidget(ui.caisseValue);
    row->addSpacing(12);
    row->addWidget(ui.hoteLabel);
    row->addWidget(ui.hoteValue);
    row->addStretch(1);
    row->addWidget(ui.pdvValue);
    row->addStretch(1);
    row->addWidget(ui.dateLabel);
    row->addWidget(ui.menuButton);

    // The status thread reads this copy and not in.deps, which each Get overwrites. It therefore
    // keeps the version object given at the first call.
    in.version = in.deps.version;
    in.task = std::thread(StatusLoop);
    in.task.detach();
}

}  // namespace

// The match is exact: "Test" or an empty mode gets the blue of production.
QColor ModeColor(const std::string& mode) {
    if (mode == "test") {
        return greenish;
    }
    if (mode == "dev") {
        return redish;
    }
    return blueish;
}

std::string Initials(const metier::User& user) {
    if (user.Nom.empty() || user.Prenom.empty()) {
        return {};
    }
    return client::Initiale(user.Nom) + client::Initiale(user.Prenom);
}

QWidget* Get(const Deps& deps) {
    Info& in = info();
    // Stored before the build, which takes the window and the version object from it.
    in.deps = deps;
    if (!in.ui.barContainer) {
        makeInfobar();
    }
    update();
    return in.ui.barContainer;
}

const InfobarUI* UI() {
    return info().ui.barContainer ? &info().ui : nullptr;
}

void SetCycleForTest(std::chrono::milliseconds period) {
    cycleMillis.store(period.count());
}

void StatusCycle() {
    auto store = metier::GetStore();
    const bool online = store->CheckConnect();
    metier::LastVersion last = metier::GetLastVersion();
    // A failed lookup leaves the last known version as it was. A successful one that finds nothing
    // newer clears it to false and an empty text.
    if (!last.err) {
        if (auto v = info().version) {
            v->Set(last.newer, last.newer ? last.version : std::string());
        }
    }
    QPointer<QFrame> bar = info().bar;
    // The pointer turns null when the bar is deleted; the checks above have been done by then, and
    // only the repaint is dropped.
    if (!bar) {
        return;
    }
    // With the bar as context, the call runs on the bar's thread and is discarded if the bar is
    // deleted while it waits. The result is captured by value because this function will have
    // returned.
    QMetaObject::invokeMethod(
        bar.data(),
        [online] {
            PaintDot(online ? green : red, online ? QStringLiteral("En ligne") : QStringLiteral("Hors ligne"));
        },
        Qt::QueuedConnection);
}

}  // namespace infobar
