/*
 * Runs the basket screen for the tests: one window is built on first use and kept, while the
 * store, the session and the client are made anew for each test. Keys go in through Type, Press
 * and Scan, and results are read from the table models, the open dialogs and the list of events.
 * Those events are collected by a thread of their own, so they are guarded by a lock. Screen
 * updates can come later than the key that causes them, which is why the helpers wait on a
 * condition instead of reading at once.
 */
#include "fixture.h"

#include <thread>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "core/cfg/preferences.h"
#include "core/metier/attente.h"
#include "core/metier/gate.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "screens/numpad/numpad.h"
#include "screens/panier/basketmodel.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/keys.h"
#include "screens/panier/monitor.h"
#include "screens/panier/screen.h"
#include "screens/panier/tables.h"
#include "screens/panier/totals.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/window.h"
#include "screensupport/keys.h"
#include "screensupport/wait.h"

namespace panier_test {

using screensupport::WaitUntil;
namespace panier = ecran::panier;

// Null until BuildOnce has finished; it also tells the final clean-up whether there are screen
// tasks to stop.
ecran::widgets::Window* BasketTest::window = nullptr;
std::atomic<int> BasketTest::tones{0};
panier::Channels BasketTest::chans;

namespace {

// Guards events, which the collecting thread fills while the tests read and clear it.
std::mutex eventsLock;
std::vector<std::string> events;

// Must be joined before the process ends: destroying a std::thread that is still joinable
// terminates the program. StopTasks does it.
std::thread eventsThread;

// The first call creates the channel and starts the collecting thread; later calls return the same
// channel. The thread holds its own shared pointer, so the channel lives as long as the loop,
// which ends when Recv has nothing more to give after Close.
std::shared_ptr<application::EventChan> EventChannel() {
    static auto chan = [] {
        auto c = std::make_shared<application::EventChan>();
        eventsThread = std::thread([c] {
            while (auto e = c->Recv()) {
                // Locked after Recv returns, so that a test can read the events while the thread
                // waits for the next one.
                std::lock_guard lk(eventsLock);
                events.push_back(e->Kind);
            }
        });
        return c;
    }();
    return chan;
}

// The screen's tasks end before the process does: a task still waiting on a
// channel when the statics go would keep the process from ending.
class StopTasks : public ::testing::Environment {
public:
    void TearDown() override {
        // With a test filter that leaves out the basket tests the window was never built, and no
        // screen task is running.
        if (BasketTest::window) {
            panier::StopChannelMonitoringForTest(BasketTest::chans);
            panier::StopTotalsForTest(BasketTest::chans.total);
        }
        // Closing comes before the join, since the thread waits in Recv until then.
        EventChannel()->Close();
        if (eventsThread.joinable()) {
            eventsThread.join();
        }
    }
};
// Registered while the statics are initialised, hence before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] const auto* const kStopTasks = ::testing::AddGlobalTestEnvironment(new StopTasks);

// A failed assertion returns before the window is set, and SetUp then stops on its own check for
// null.
void BuildOnce() {
    if (BasketTest::window) {
        return;
    }
    ASSERT_FALSE(cfg::SavePreferences(cfg::GetDefaultPreferences()));
    ecran::style::Install(ecran::style::CustomTheme{});
    ecran::widgets::SetErrorTone([] { ++BasketTest::tones; });
    // Static because the channel set keeps plain pointers to them, used by the screen's tasks long
    // after this function has returned.
    static support::Chan<std::string> numPad;
    static support::Chan<panier::Signal> panierChan;
    static support::Chan<panier::Signal> totalChan;
    static support::Chan<std::string> messageChan;
    BasketTest::chans = panier::Channels{&numPad, &panierChan, &totalChan, &messageChan};

    auto* win = new ecran::widgets::Window();
    win->resize(1270, 700);
    ecran::widgets::SetMainWindow(win);
    auto* central = new QWidget();
    auto* row = new QHBoxLayout(central);
    QWidget* left = panier::GetBasketLeft(panier::Deps{BasketTest::chans, EventChannel(), win});
    row->addWidget(left, 1);
    auto* right = new QVBoxLayout();
    right->addWidget(panier::MakeTotalContainer(&totalChan));
    right->addWidget(ecran::numpad::GetNumPad(&numPad));
    right->addStretch(1);
    row->addLayout(right);
    win->setCentralWidget(central);
    win->SetOnTypedKey([](QKeyEvent* e) { panier::HandleWindowKey(e); });
    panier::StartChannelMonitoring(BasketTest::chans);
    win->show();
    win->activateWindow();
    // Set last, so that a window that is not null means the whole screen is in place.
    BasketTest::window = win;
}

}  // namespace

// The order matters: the screen is built first, then the store and the session are replaced, and
// the client is made current before Show reads it. Point of sale, user, client and products share
// the ID 1 for the point of sale.
void BasketTest::SetUp() {
    BuildOnce();
    ASSERT_NE(window, nullptr);
    tones = 0;
    {
        std::lock_guard lk(eventsLock);
        events.clear();
    }
    SetRemisePourcent(false);
    store = std::make_shared<testsupport::MemoryStore>();
    ASSERT_FALSE(metier::Setup(store, "http://127.0.0.1:9"));
    // Keeps the tests on the memory store, with the connection reported as down.
    store->SetConnected(false);
    metier::Pdv pdv;
    pdv.ID = 1;
    pdv.Nom = "Épicerie";
    store->AddPdv(pdv);
    store->AddCategorie({kCategorie, "Épicerie", 0});
    metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(pdv));
    metier::User user;
    user.ID = 3;
    user.Login = "marie";
    user.PdvID = 1;
    metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(user));

    client = std::make_shared<metier::Client>();
    client->ID = 5;
    client->Nom = "Durand";
    client->Prenom = "Paul";
    client->PdvID = 1;
    // In cents, so 1 000,00 €: enough that a test goes over budget only if it lowers the balance
    // itself.
    client->Solde = 100000;
    auto vente = store->CreateTempVente(*client);
    ASSERT_TRUE(vente.has_value());
    // The basket needs the ID of a sale known to the store, under which its scanned lines are
    // saved.
    client->Panier->VenteID = *vente;
    metier::CurrentClient = client;
    metier::ClientsEnAttente.clear();
    Show();
    // Qt gives no focus widget while no window of the application is active, so this wait comes
    // before the one on the focus.
    ASSERT_TRUE(WaitUntil([] { return QApplication::activeWindow() == window; }));
    panier::Panier.CodeEntry->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Panier.CodeEntry; }));
}

// The window outlives the test, so an open dialog would take the keys of the next one. Dialogs are
// hidden and pending events handled while there is still a current client, and only then is the
// client dropped.
void BasketTest::TearDown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = dynamic_cast<ecran::widgets::KeyDialog*>(w); d && !d->IsHidden()) {
            d->Hide();
        }
    }
    screensupport::ProcessEvents();
    metier::CurrentClient.reset();
    metier::ClientsEnAttente.clear();
    // Puts the basket key map back in case a test installed another handler on the shared window.
    window->SetOnTypedKey([](QKeyEvent* e) { panier::HandleWindowKey(e); });
    screensupport::ProcessEvents();
}

metier::Produit BasketTest::AddProduit(int64_t id, const std::string& nom, const std::string& code, int64_t prix,
                                       int64_t participation, bool poids,
                                       const std::function<void(metier::Produit&)>& tweak) {
    metier::Produit p;
    p.ID = id;
    p.PdvID = 1;
    p.Nom = nom;
    p.Categorie = "Épicerie";
    p.CategorieID = kCategorie;
    p.PrixReelCentimes = prix;
    p.ParticipationCentimes = participation;
    // Whole percent, rounded down: 200 of 300 gives 66. A price of 0 gives 0 instead of dividing
    // by zero.
    p.PartPourcent = prix ? participation * 100 / prix : 0;
    p.VenduPoids = poids;
    p.Stock = 1000000;
    p.Solidaire = true;
    // Runs after the defaults and before the store gets the product, so a test can override a
    // field, the percentage included.
    if (tweak) {
        tweak(p);
    }
    store->AddProduit(p, {code});
    return p;
}

// The returned widget is ignored because it already sits in the window; the call is made to
// refresh its parts. The placeholder follows the discount preference, and the signal has the
// totals worked out again.
void BasketTest::Show() {
    panier::GetBasketLeft(panier::Deps{chans, EventChannel(), window});
    panier::SetRemiseEntryPlaceHolder();
    chans.total->Send(panier::Signal{});
    screensupport::ProcessEvents();
}

void BasketTest::EndReload() {
    metier::PanierRecharge reloaded = metier::ReloadPanier(Current());
    // An EXPECT, so that a failed reload is reported but EndReload still runs and the held changes
    // are not left waiting.
    EXPECT_FALSE(reloaded.err);
    metier::PanierEdits.EndReload([&] { metier::InstallPanier(reloaded); });
    Show();
}

void BasketTest::Type(const std::string& text) {
    QWidget* target = screensupport::KeyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, QString::fromStdString(text));
}

void BasketTest::Press(Qt::Key key, Qt::KeyboardModifiers mods) {
    screensupport::Press(key, mods, window);
}

// Expects exactly one more line, so it does not suit a code that is refused or a quantity above
// 100, which opens a question first; those tests type the keys themselves. The quantity is set
// before the code because Enter in the code entry uses both.
void BasketTest::Scan(const std::string& code, const std::string& qte) {
    const size_t before = Current()->Panier->Produits.size();
    if (!qte.empty()) {
        panier::Panier.QuantityEntry->setText(QString::fromStdString(qte));
    }
    panier::Panier.CodeEntry->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Panier.CodeEntry; }));
    Type(code);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] {
        const size_t now = Current()->Panier->Produits.size();
        // The basket may grow before the table shows it; waiting for both lets callers read cells
        // straight away.
        return now == before + 1 && Rows() == static_cast<int>(now);
    })) << code;
}

// Loads the saved preferences and changes one field, so the others keep their values. The change
// outlasts the test until SetUp resets it.
void BasketTest::SetRemisePourcent(bool on) {
    auto prefs = cfg::LoadPreferences();
    ASSERT_TRUE(prefs.has_value());
    prefs->RemisePourcent = on;
    ASSERT_FALSE(cfg::SavePreferences(*prefs));
}

std::vector<std::string> BasketTest::Column(int column) {
    std::vector<std::string> out;
    for (int r = 0; r < Rows(); ++r) {
        out.push_back(Cell(r, column));
    }
    return out;
}

// Counts what the filter lets through, which can be fewer than the lines of the basket.
int BasketTest::Rows() {
    return panier::Tables->Panier->Model()->rowCount({});
}

std::string BasketTest::Cell(int row, int column) {
    return panier::Tables->Panier->Model()->Text(row, column).toStdString();
}

std::string BasketTest::Info(int column) {
    auto* model = panier::Tables->Infos->model();
    return model->data(model->index(0, column)).toString().toStdString();
}

QWidget* BasketTest::Focused() {
    return QApplication::focusWidget();
}

std::string BasketTest::FocusedName() {
    QWidget* w = Focused();
    return w ? w->objectName().toStdString() : std::string();
}

// Returns the last match among the top-level windows, or null. The cast also accepts classes
// derived from D. Both Qt's visibility and the dialog's own hidden flag are checked, so a dialog
// that is closed by either measure does not count.
template <class D>
static D* ShownDialog() {
    D* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = dynamic_cast<D*>(w); d && d->isVisible() && !d->IsHidden()) {
            found = d;
        }
    }
    return found;
}

// The result of the wait is not needed: on a timeout the pointer is still null, which is what
// callers test.
ecran::widgets::ConfirmDialog* BasketTest::WaitConfirm() {
    ecran::widgets::ConfirmDialog* d = nullptr;
    WaitUntil([&] { return (d = ShownDialog<ecran::widgets::ConfirmDialog>()) != nullptr; });
    return d;
}

ecran::widgets::MessageDialog* BasketTest::WaitError() {
    ecran::widgets::MessageDialog* d = nullptr;
    WaitUntil([&] { return (d = ShownDialog<ecran::widgets::MessageDialog>()) != nullptr; });
    return d;
}

// Looks once without waiting, so callers wrap it in WaitUntil after the key that closes a dialog.
bool BasketTest::NoDialog() const {
    return ShownDialog<ecran::widgets::KeyDialog>() == nullptr;
}

std::shared_ptr<metier::Client> BasketTest::Current() {
    return metier::CurrentClient.load();
}

// Returns a copy made under the lock, which callers can compare while the thread goes on adding.
std::vector<std::string> BasketTest::Events() {
    std::lock_guard lk(eventsLock);
    return events;
}

}  // namespace panier_test
