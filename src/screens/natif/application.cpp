/*
 * Drives the till's window from the state machine: each screen request is queued to the GUI
 * thread, where a method composes its page on first use and later refreshes and raises it. The
 * pages sit in one stacked widget under a status bar, and the queued work finds them again through
 * a shared Screens record. The basket goes further, reading and pricing its stored lines on the
 * calling task before it queues the widget work. The builder at the end loads configuration and
 * preferences, collects the problems a start can survive for the login screen, and wires the
 * services together.
 */
#include "screens/natif/application.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/cfg/config.h"
#include "core/metier/attente.h"
#include "core/metier/gate.h"
#include "core/metier/login.h"
#include "core/metier/state.h"
#include "data/network/client.h"
#include "screens/client/attente.h"
#include "screens/client/form.h"
#include "screens/client/infos.h"
#include "screens/infobar/infobar.h"
#include "screens/login/form.h"
#include "screens/natif/channels.h"
#include "screens/natif/cleandata.h"
#include "screens/natif/fatal.h"
#include "screens/natif/printing.h"
#include "screens/natif/window.h"
#include "screens/numpad/numpad.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/keys.h"
#include "screens/panier/manager.h"
#include "screens/panier/monitor.h"
#include "screens/panier/screen.h"
#include "screens/panier/tables.h"
#include "screens/panier/totals.h"
#include "screens/style/theme.h"
#include "screens/ticket/ticket.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace natif {

namespace dialogs = ecran::widgets;

namespace {

constexpr std::string_view kMsgLoadConfig =
    "Erreur lors du chargement de la configuration.\nMerci de vérifier vos paramètres";
constexpr std::string_view kMsgCleanData = "Erreur pendant le nettoyage des données";
constexpr std::string_view kMsgLoadPrefs =
    "Impossible de charger vos préférences.\nLes valeurs par défaut ont été restaurées.\nMerci de vérifier vos "
    "paramètres";
// The %s receives the names of the refused preferences, joined by commas.
constexpr const char* kMsgPrefsOutOfRange =
    "Certaines préférences avaient une valeur non permise : %s.\nLes valeurs par défaut ont été restaurées.\nMerci "
    "de vérifier vos paramètres";
// The kFatal texts go to ShowFatalError, which ends the process; the kMsg ones join the errors
// listed at login.
constexpr std::string_view kFatalSavePrefs =
    "Erreur critique lors de l'enregistrement des préférences par défaut.\nSi le problème persiste, merci de "
    "contacter le support";
constexpr std::string_view kFatalLoadPrefs =
    "Erreur critique lors du chargement des préférences.\nSi le problème persiste, merci de contacter le support";

// Puts the content in the middle cell of a three by three grid whose outer rows and columns take
// the stretch, so spare room goes to the edges. The page returned becomes the content's parent and
// has none itself until the caller adds it to the stack.
QWidget* Centred(QWidget* content) {
    auto* page = new QWidget();
    auto* grid = new QGridLayout(page);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(content, 1, 1);
    return page;
}

// Does nothing when the identifier finds no entry, so callers need not check that the field was
// built.
void FocusEntry(const char* id) {
    if (auto* entry = ecran::widgets::GetEntry(id)) {
        entry->setFocus();
    }
}

}  // namespace

// Pointers stay null until a part is built, and that is how the methods below tell a first visit
// from a later one. The record owns no widget: Qt's parent links do.
struct Application::Screens {
    QWidget* root = nullptr;
    QVBoxLayout* rootLayout = nullptr;
    QWidget* bar = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* loginPage = nullptr;
    QWidget* clientPage = nullptr;
    QGridLayout* clientCentre = nullptr;
    // Replaced at each visit, unlike the page that holds it.
    QWidget* waitingList = nullptr;
    QWidget* basketPage = nullptr;
    QHBoxLayout* basketRow = nullptr;
    QVBoxLayout* rightColumn = nullptr;
    QFrame* separator = nullptr;
    // Shares leftSlot with paymentLeft; one is hidden before the other is shown.
    QWidget* basketLeft = nullptr;
    QWidget* paymentLeft = nullptr;
    QVBoxLayout* leftSlot = nullptr;
    // Set once the channel monitoring runs, so that a return to the basket does not start it
    // again.
    bool chanMonitored = false;
};

// Makes no widget yet. The application, window and session are kept as plain pointers and must
// outlive this object.
Application::Application(QApplication* app, MainWindow* win, std::shared_ptr<application::EventChan> ec,
                         metier::Session* session, std::shared_ptr<application::PrinterService> printer,
                         std::shared_ptr<cfg::Preferences> prefs, std::shared_ptr<const InitErrors> initErrs,
                         std::shared_ptr<infobar::Version> version)
    : app_(app),
      win_(win),
      eventchan_(std::move(ec)),
      session_(session),
      printer_(std::move(printer)),
      prefs_(std::move(prefs)),
      initErrs_(std::move(initErrs)),
      version_(std::move(version)),
      screens_(std::make_shared<Screens>()) {}

// Queued even when the caller is already on the GUI thread, so work from one thread runs in the
// order it was posted. The window is the context object: work still pending when it is destroyed
// is dropped. Callers capture this, so the Application must still exist when the work runs.
void Application::Post(std::function<void()> work) const {
    QMetaObject::invokeMethod(win_, std::move(work), Qt::QueuedConnection);
}

// The root pointer doubles as the "already built" mark. The window takes ownership of the whole
// tree through setCentralWidget.
Application::Screens& Application::screens() {
    Screens& s = *screens_;
    if (s.root) {
        return s;
    }
    s.root = new QWidget();
    s.root->setObjectName(QStringLiteral("screens"));
    s.rootLayout = new QVBoxLayout(s.root);
    s.rootLayout->setContentsMargins(0, 0, 0, 0);
    s.pages = new QStackedWidget();
    s.rootLayout->addWidget(s.pages, 1);
    win_->setCentralWidget(s.root);
    return s;
}

// Asks for the bar at each call but inserts it only when the pointer differs from the one placed
// before; index 0 keeps it above the pages.
QWidget* Application::statusBar() {
    Screens& s = screens();
    QWidget* bar = infobar::Get(infobar::Deps{version_, eventchan_, win_, session_, prefs_, printer_});
    if (s.bar != bar) {
        s.bar = bar;
        s.rootLayout->insertWidget(0, bar);
    }
    return bar;
}

void Application::Login() {
    Post([this] { doLogin(); });
}

// GetForm is called on each visit because its later calls are what empty the entries; the page
// around the form is built once.
void Application::doLogin() {
    Screens& s = screens();
    win_->setWindowTitle(QString::fromUtf8(WindowTitle));
    login::Form& form = login::GetForm(win_, eventchan_);
    statusBar();
    if (!s.loginPage) {
        s.loginPage = Centred(form.container);
        s.loginPage->setObjectName(QStringLiteral("loginPage"));
        s.pages->addWidget(s.loginPage);
    }
    // No key map acts on the login screen.
    win_->SetOnTypedKey({});
    s.pages->setCurrentWidget(s.loginPage);
    // A hidden window is shown only after its page is current, so it does not first appear empty.
    if (!win_->isVisible()) {
        win_->show();
    }
    for (const std::string& text : *initErrs_) {
        dialogs::ShowError(support::Error::New(text));
    }
    FocusEntry("userCE");
}

void Application::Client() {
    Post([this] { doClient(); });
}

void Application::doClient() {
    Screens& s = screens();
    win_->setWindowTitle(QString::fromUtf8(WindowTitle));
    ecran::client::FormUI& form = ecran::client::GetForm(eventchan_);
    QWidget* waiting = ecran::client::GetWaitingList(eventchan_);
    statusBar();
    if (!s.clientPage) {
        s.clientPage = new QWidget();
        s.clientPage->setObjectName(QStringLiteral("clientPage"));
        auto* col = new QVBoxLayout(s.clientPage);
        auto* centre = new QWidget();
        s.clientCentre = new QGridLayout(centre);
        // Equal stretch shares the spare height between the form and the waiting list.
        s.clientCentre->setRowStretch(0, 1);
        s.clientCentre->setRowStretch(1, 1);
        s.clientCentre->addWidget(form.clientContainer, 0, 0);
        col->addWidget(centre, 1);
        col->addWidget(form.LogoutButton, 0, Qt::AlignHCenter);
        s.pages->addWidget(s.clientPage);
    }
    // The former list leaves the layout before the new one takes its cell, and deleteLater puts
    // off its destruction until control is back in the event loop. GetWaitingList must therefore
    // give a new widget at each call.
    if (s.waitingList) {
        s.clientCentre->removeWidget(s.waitingList);
        s.waitingList->deleteLater();
    }
    s.waitingList = waiting;
    s.clientCentre->addWidget(waiting, 1, 0);

    // Takes the place of the handler set by the screen before; keys other than Escape do nothing
    // here.
    win_->SetOnTypedKey([](QKeyEvent* e) {
        if (e->key() == Qt::Key_Escape) {
            ecran::client::Logout();
        }
    });
    s.pages->setCurrentWidget(s.clientPage);
    FocusEntry("clientCE");
}

void Application::Basket(const application::State& state) {
    // The basket's lines have one owner, the GUI thread, where every edit runs.
    // The reload reads and prices the stored lines here, on the state machine's
    // task, while the edits wait; its lines become the basket on the GUI thread,
    // which then runs the edits that waited, before the screen is composed.
    auto reloaded = std::make_shared<metier::PanierRecharge>();
    // One load serves the whole reload: the reference held keeps this client alive while its lines
    // are read, even if another becomes current meanwhile.
    const std::shared_ptr<metier::Client> current = metier::CurrentClient.load();
    if (current) {
        // Comes before the read: an edit applied between the read and the install would be lost
        // under the reloaded lines.
        metier::PanierEdits.BeginReload();
        *reloaded = metier::ReloadPanier(current);
    }
    // Whether a reload was begun is captured as a flag instead of being tested again later, so
    // EndReload runs exactly when BeginReload did, even if the current client has changed since.
    Post([this, state, reloaded, reload = current != nullptr] {
        if (reload) {
            // The install also runs when the reload carries an error, which is shown only once the
            // screen stands and the loading notice is hidden.
            metier::PanierEdits.EndReload([&] { metier::InstallPanier(*reloaded); });
        }
        doBasket(state);
        dialogs::HideLoading();
        if (reloaded->err) {
            dialogs::ShowError(reloaded->err);
        }
    });
    // The totals task never waits for the GUI thread: this send ends as soon as
    // it takes the signal, and the totals it shows come after the lines above.
    if (ecran::panier::TotalsBuilt()) {
        // Sent only when the totals exist: the channel has no buffer, so a send that nobody
        // receives would hold the state machine's task.
        totalChan().Send(metier::ScreenSignal{});
    }
}

// Serves the sale and the payment with one page: the left slot changes with the state while the
// totals, pad and client information stay on the right. The right column's getters run on each
// visit but their widgets are placed only on the first, so they must keep returning the same ones.
// A state other than StateBasket takes the payment branch.
void Application::doBasket(const application::State& state) {
    Screens& s = screens();
    win_->setWindowTitle(QString::fromUtf8(WindowTitle));
    statusBar();
    QWidget* totals = ecran::panier::MakeTotalContainer(&totalChan());
    QWidget* pad = ecran::numpad::GetNumPad(&numPadChan());
    ecran::client::Infos& infos = ecran::client::GetInfos();
    QPushButton* accueil = ecran::client::GetAccueilButton(eventchan_);
    if (!s.basketPage) {
        s.basketPage = new QWidget();
        s.basketPage->setObjectName(QStringLiteral("basketPage"));
        s.basketRow = new QHBoxLayout(s.basketPage);
        // Narrow margins: the basket table's column widths assume 480 of the
        // window's width for the panel and the right column.
        s.basketRow->setContentsMargins(4, 4, 4, 4);
        s.basketRow->setSpacing(2);
        auto* left = new QWidget();
        left->setObjectName(QStringLiteral("basketSlot"));
        s.leftSlot = new QVBoxLayout(left);
        s.leftSlot->setContentsMargins(0, 0, 0, 0);
        // The only item of the row with a stretch factor, so it takes the width the right column
        // leaves.
        s.basketRow->addWidget(left, 1);
        s.separator = new QFrame();
        s.separator->setFrameShape(QFrame::VLine);
        s.separator->setLineWidth(1);
        s.basketRow->addWidget(s.separator);
        auto* right = new QWidget();
        s.rightColumn = new QVBoxLayout(right);
        s.rightColumn->addWidget(totals);
        s.rightColumn->addWidget(pad);
        s.rightColumn->addWidget(infos.container, 1);
        s.rightColumn->addWidget(accueil);
        s.basketRow->addWidget(right);
        s.pages->addWidget(s.basketPage);
        // Control + F gives the focus to the basket's filter entry.
        auto* ctrlF = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), win_);
        QObject::connect(ctrlF, &QShortcut::activated, win_, [] {
            if (auto* entry = ecran::widgets::GetEntry("searchCE")) {
                entry->setFocus(Qt::ShortcutFocusReason);
            }
        });
    }
    // Read at each visit, so a changed theme shows the next time. HexArgb keeps the alpha that the
    // plain colour name would drop: the "Rose" line becomes #e1659067, the default grey #ffb4b4b4,
    // which also serves when there are no preferences.
    const QColor line = prefs_ && prefs_->Theme == "Rose" ? QColor(101, 144, 103, 225) : QColor(180, 180, 180);
    s.separator->setStyleSheet(QStringLiteral("color: %1;").arg(line.name(QColor::HexArgb)));

    if (state == application::StateBasket) {
        // These point to channels that last as long as the process, so the monitoring may keep
        // them after this method returns.
        const ecran::panier::Channels chans{&numPadChan(), &panierChan(), &totalChan(), &messageChan()};
        QWidget* left = ecran::panier::GetBasketLeft(ecran::panier::Deps{chans, eventchan_, win_});
        // The payment part goes before the basket part shows: both shown at once
        // would ask the window for the height of the two and make it grow.
        if (s.paymentLeft) {
            s.paymentLeft->hide();
        }
        if (!s.basketLeft) {
            s.basketLeft = left;
            s.leftSlot->addWidget(left);
        }
        s.basketLeft->show();
        ecran::panier::SetRemiseEntryPlaceHolder();
        win_->SetOnTypedKey([](QKeyEvent* e) { ecran::panier::HandleWindowKey(e); });
        if (!s.chanMonitored) {
            ecran::panier::StartChannelMonitoring(chans);
            s.chanMonitored = true;
        }
    } else {
        // The payment panel takes the left part; the basket cannot be paid twice.
        if (s.basketLeft) {
            s.basketLeft->hide();
        }
        if (ecran::panier::BtnsUI.EncaisseButton) {
            ecran::panier::BtnsUI.EncaisseButton->setEnabled(false);
        }
        const ecran::ticket::Panel panel =
            ecran::ticket::Get(ecran::ticket::Deps{win_, eventchan_, printer_, prefs_, &numPadChan()});
        if (!s.paymentLeft) {
            // A spacer, the column over "Retour", a spacer.
            s.paymentLeft = new QWidget();
            s.paymentLeft->setObjectName(QStringLiteral("paymentSlot"));
            auto* row = new QHBoxLayout(s.paymentLeft);
            // Stretches of 1, 2 and 1 give the middle column about half the width, some 400 pixels
            // of 800, as far as minimum sizes allow.
            row->addStretch(1);
            auto* middle = new QVBoxLayout();
            middle->addWidget(panel.column, 1);
            middle->addWidget(panel.retour);
            row->addLayout(middle, 2);
            row->addStretch(1);
            s.leftSlot->addWidget(s.paymentLeft);
        }
        s.paymentLeft->show();
        win_->SetOnTypedKey([](QKeyEvent* e) { ecran::ticket::HandleWindowKey(e, [] { ecran::panier::TapWait(); }); });
    }
    // Raised after the left slot is settled, so the page does not come up with the former part in
    // it.
    s.pages->setCurrentWidget(s.basketPage);
    if (state == application::StateBasket) {
        FocusEntry("codeCE");
    } else if (state == application::StateEncaisse) {
        FocusEntry("paieCE");
    }
}

// An empty text from ExitMessage means there is nothing to ask: the program quits at once and
// onConfirm is not called. Otherwise the question is queued, the caller goes on without the
// answer, and onConfirm runs only on "Oui".
void Application::AskQuitConfirm(std::function<void()> onConfirm, std::string message) {
    const std::string text = metier::ExitMessage(message);
    if (text.empty()) {
        Quit();
        return;
    }
    Post([text, onConfirm = std::move(onConfirm)] {
        dialogs::ShowConfirm("Quitter", text + "\nÊtes-vous sûr de vouloir quitter ?", "Non", "Oui",
                             [onConfirm](bool yes) {
                                 if (yes) {
                                     onConfirm();
                                 }
                             });
    });
}

// AllowClose has to come before close, because closing is otherwise intercepted and turned into an
// event. The last call ends the loop that Run is in.
void Application::Quit() {
    Post([this] {
        win_->AllowClose();
        win_->close();
        app_->quit();
    });
}

// Blocks the GUI thread until the loop ends; work queued by Post needs a running loop to be
// carried out.
void Application::Run() {
    app_->exec();
}

// The order counts: the preferences must be final, run mode included, before the printing and
// network layers read them, and initErrs must be complete before it is moved into the shared
// constant list.
std::shared_ptr<Application> NewNatifApplication(QApplication& app, MainWindow& win,
                                                 std::shared_ptr<application::EventChan> ec, const std::string& url,
                                                 InitErrors initErrs) {
    auto config = cfg::LoadConfig();
    if (!config) {
        support::log::Line(config.error().message());
        initErrs.emplace_back(kMsgLoadConfig);
        // A default configuration lets the start go on as far as the login screen, where the
        // message can be read.
        config = cfg::Config{};
    }
    if (auto err = cleanData(*config)) {
        support::log::Line(err.message());
        initErrs.emplace_back(kMsgCleanData);
    }

    auto prefs = std::make_shared<cfg::Preferences>();
    // Filled with the names of the preferences put back to their defaults, so a load can succeed
    // and still call for a message.
    std::vector<std::string> restored;
    if (auto loaded = cfg::LoadPreferences(&restored)) {
        *prefs = *loaded;
        if (!restored.empty()) {
            // Values the settings could not have given: their defaults are
            // kept in the file, and the cashier is told which ones.
            std::string names;
            for (const auto& name : restored) {
                // The separator goes before each name but the first: "A" then "B" gives "A, B".
                names += (names.empty() ? "" : ", ") + name;
            }
            initErrs.emplace_back(support::Sprintf(kMsgPrefsOutOfRange, names));
            // A failed save is only logged, since the corrected values are already in memory and
            // this run can use them.
            if (auto err = cfg::SavePreferences(*prefs)) {
                support::log::Line(err.message());
            }
        }
    } else {
        initErrs.emplace_back(kMsgLoadPrefs);
        // The defaults are written and then read back, so the run uses what the file really holds.
        // ShowFatalError never returns, which is why the value is taken below without another
        // test.
        if (auto err = cfg::SavePreferences(cfg::GetDefaultPreferences())) {
            ShowFatalError(app, win, std::string(kFatalSavePrefs), err);
        }
        auto again = cfg::LoadPreferences();
        if (!again) {
            ShowFatalError(app, win, std::string(kFatalLoadPrefs), again.error());
        }
        *prefs = *again;
    }
    // Adds the full-screen flag and keeps the window's other state flags.
    if (prefs->FullScreen) {
        win.setWindowState(win.windowState() | Qt::WindowFullScreen);
    }
    // An exact text comparison: the default root with a slash added gives "dev". It is set after
    // the saves above, so they do not write this run's mode.
    prefs->Mode = url == DefaultServerRoot ? "prod" : "dev";

    metier::Session& session = metier::GetSession();
    // The printing service: the receipt printer and the page printer of the
    // preferences (its printer list is read once, from here, on a task of its
    // own: the window does not wait for the print server).
    std::shared_ptr<application::PrinterService> printer =
        std::make_shared<PrintingService>(*prefs, PrintingBackends());

    network::Setup(*prefs);
    ecran::widgets::SetMainWindow(&win);
    // The handler copies ec, so it keeps the channel alive itself and is not affected by the move
    // at the end.
    win.SetCloseIntercept([ec] { ec->Send(application::Event{std::string(application::KindClose), {}}); });
    win.resize(WindowWidth, WindowHeight);
    ecran::style::Install(ecran::style::CustomTheme{prefs->FontSize, prefs->FontColor, prefs->Theme});

    return std::make_shared<Application>(&app, &win, std::move(ec), &session, std::move(printer), std::move(prefs),
                                         std::make_shared<const InitErrors>(std::move(initErrs)),
                                         std::make_shared<infobar::Version>());
}

}  // namespace natif
