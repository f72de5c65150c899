/*
 * Runs the status bar's burger menu: its icon, the red count of unsent sales, the popup of entries
 * and the dialog that lists those sales. One BurgerMenu sits in a static cell that buildMenu fills
 * and updateMenu reads, so an update before buildMenu does nothing. Each update turns the till's
 * current state into entries and swaps in a new popup, or puts the swap off while the old one is
 * open. Actions that need Deps hold their own copy and announce screen changes as events.
 * Synchronisation runs on detached threads, which come back to the widgets through RunOnGui.
 */
#include "screens/infobar/menu.h"

#include <thread>

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSizePolicy>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/metier/attente.h"
#include "core/metier/errors.h"
#include "core/metier/state.h"
#include "core/metier/synchro.h"
#include "screens/infobar/unsent.h"
#include "screens/panier/tables.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/gui.h"

namespace infobar {

namespace {

// Returns a reference to the pointer itself, so buildMenu can assign through it; it stays null
// until then.
BurgerMenu*& menuCell() {
    static BurgerMenu* m = nullptr;
    return m;
}

// Without an event channel the event is dropped silently, so callers need no check of their own.
void send(const Deps& deps, std::string_view kind) {
    if (deps.ec) {
        deps.ec->Send(application::Event{std::string(kind), {}});
    }
}

// The XOR flips the full-screen bit alone: a maximised window keeps its maximised flag while full
// screen, and a second call brings it back to that state.
void toggleFullScreen(const Deps& deps) {
    QWidget* win = deps.win ? deps.win->window() : nullptr;
    if (win) {
        win->setWindowState(win->windowState() ^ Qt::WindowFullScreen);
    }
}

// The manual synchronisation: the download runs on a worker task while the
// loading dialog shows; the rest continues on the GUI thread.
void synchroniser(const Deps& deps) {
    ecran::widgets::ShowLoading("Synchronisation...");
    // deps is captured by value because the detached thread goes on after this function has
    // returned; a reference would dangle.
    std::thread([deps] {
        support::Error err = metier::Synchronize();
        ecran::widgets::RunOnGui([deps, err] {
            ecran::widgets::HideLoading();
            if (err) {
                // This error alone offers a choice, and the login event goes out only if the
                // callback receives true. Any error ends the run here, before the second step.
                if (err.Is(metier::ErrReconnectToContinue)) {
                    ecran::widgets::ShowConfirm("Attention", err.message(), "Hors ligne", "Reconnexion",
                                                [deps](bool reconnect) {
                                                    if (reconnect) {
                                                        send(deps, application::KindToLogin);
                                                    }
                                                });
                } else {
                    ecran::widgets::ShowInfo("Information", "Échec de la synchronisation");
                }
                return;
            }
            // The ending shared by both successful paths. It is copied into the second thread,
            // since this lambda has returned by the time that thread needs it. The back event is
            // sent from the dialog's callback, not as soon as the dialog shows.
            auto done = [deps] {
                ecran::widgets::ShowInfoWithCallback("Information", "Synchronisation terminée",
                                                     [deps] { send(deps, application::KindBack); });
            };
            // Without a current client SyncInfos is skipped and success is reported at once.
            if (!metier::CurrentClient.load()) {
                done();
                return;
            }
            ecran::widgets::ShowLoading("Mise à jour du panier...");
            // This code is back on the GUI thread, so the second step needs a worker of its own to
            // keep the loading dialog responsive.
            std::thread([deps, done] {
                support::Error err2 = metier::SyncInfos();
                ecran::widgets::RunOnGui([deps, done, err2] {
                    ecran::widgets::HideLoading();
                    if (err2) {
                        // The first step has already succeeded here, so a failure of the second
                        // leads to the client event instead of the back event.
                        ecran::widgets::ShowErrorWithCallback(err2, [deps] { send(deps, application::KindClient); });
                        return;
                    }
                    done();
                });
            }).detach();
        });
    }).detach();
}

// The deps of the last rebuild: an open menu's rebuild runs with them once it closes.
Deps& lastDeps() {
    static Deps d;
    return d;
}

}  // namespace

// The popup shows the entries in the order they are pushed. Settings and full screen are there in
// every state; the others depend on the version cells, the current client and the point of sale.
MenuItems buildMenuItems(const Deps& deps) {
    MenuItems items;
    // Flag and text come from a single Get, so they belong to the same Set even if another thread
    // writes in between.
    auto [isNew, last] = deps.version ? deps.version->Get() : std::pair<bool, std::string>{false, ""};
    if (isNew) {
        items.entries.push_back({"Nouvelle version", "info", [last] {
                                     ecran::widgets::ShowInfo(
                                         "Information",
                                         "La caisse version " + last + " est disponible\nPensez à la télécharger !");
                                 }});
    }
    items.entries.push_back({"Paramètres", "settings", [deps] { openSettings(deps); }});
    items.entries.push_back({"Basculer plein écran", "fullScreen", [deps] { toggleFullScreen(deps); }});
    if (metier::CurrentClient.load()) {
        items.entries.push_back({"Actualiser l'affichage", "computer", [deps] {
                                     ecran::panier::ResizeTables();
                                     send(deps, application::KindBack);
                                 }});
    }
    auto pdv = deps.session ? deps.session->GetCurrentPdv() : nullptr;
    // Sales are counted per point of sale, so without one the list ends here and unsent keeps its
    // 0.
    if (!pdv) {
        return items;
    }
    items.entries.push_back({"Synchroniser", "refresh", [deps] { synchroniser(deps); }});
    auto count = metier::GetStore()->CountVentes(pdv->ID);
    if (!count) {
        // A failed count becomes an entry that carries the error text and has no action; unsent
        // stays 0, so the badge shows no number.
        items.entries.push_back({count.error().message(), "error", nullptr});
    } else if (*count > 0) {
        items.unsent = *count;
        // Errorf serves only to format the label: a count of 3 gives "3 vente(s) non
        // synchronisée(s)".
        items.entries.push_back({support::Errorf("%d vente(s) non synchronisée(s)", *count).message(), "brokenImage",
                                 [deps] { openVentesNotSync(deps); }});
    } else {
        items.entries.push_back({"Ventes synchronisées", "confirm", nullptr});
    }
    return items;
}

BurgerMenu* buildMenu(const Deps& deps) {
    auto* m = new BurgerMenu();
    // The cell must be set before the updateMenu call at the end, which finds the menu through it
    // and would otherwise return without making a popup.
    menuCell() = m;
    m->icon = new QToolButton();
    m->icon->setObjectName(QStringLiteral("menuIcon"));
    m->icon->setIcon(ecran::style::Current().Icon("menu"));
    m->icon->setAutoRaise(true);
    m->venteCounter = new QLabel();
    m->venteCounter->setObjectName(QStringLiteral("venteCounter"));
    m->venteCounter->setAlignment(Qt::AlignCenter);
    QFont f = m->venteCounter->font();
    f.setBold(true);
    m->venteCounter->setFont(f);
    m->venteCounter->setStyleSheet(QStringLiteral("color: rgba(255, 0, 0, 255);"));
    m->notifsWrapper = new QWidget();
    auto* wrap = new QHBoxLayout(m->notifsWrapper);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->addWidget(m->venteCounter);
    wrap->addStretch(1);
    // The badge keeps its room, shown or not, for counts of up to five digits:
    // the icon stays where the cashier's hand expects it.
    m->notifsWrapper->setMinimumWidth(QFontMetrics(f).horizontalAdvance(QStringLiteral("00000")));
    // sizePolicy() returns a copy, so the changed policy has to be set back on the widget.
    QSizePolicy keep = m->notifsWrapper->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m->notifsWrapper->setSizePolicy(keep);
    m->notifsWrapper->hide();
    m->menuContainer = new QWidget();
    auto* box = new QHBoxLayout(m->menuContainer);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m->icon);
    box->addWidget(m->notifsWrapper);
    // The popup is looked up through m at each click, because updateMenu replaces it; a captured
    // popup pointer would go stale.
    QObject::connect(m->icon, &QToolButton::clicked, m->icon, [m] {
        if (!m->popup) {
            return;
        }
        QWidget* win = m->icon->window();
        const QSize size = m->popup->sizeHint();
        QPoint at = m->icon->mapTo(win, QPoint(0, m->icon->height()));
        // Puts the popup against the window's right edge, just below the icon: a window 1000 wide
        // and a popup 240 wide give x = 760. A popup wider than the window starts at 0.
        at.setX(std::max(0, win->width() - size.width()));
        m->popup->popup(win->mapToGlobal(at));
    });
    updateMenu(deps);
    return m;
}

void updateMenu(const Deps& deps) {
    BurgerMenu* m = menuCell();
    if (!m) {
        return;
    }
    // Stored before the early return below, so a postponed rebuild uses the newest deps.
    lastDeps() = deps;
    MenuItems items = buildMenuItems(deps);
    // The badge is renewed even while the popup is open; only the entries wait.
    m->venteCounter->setText(items.unsent > 0 ? QString::number(items.unsent) : QString());
    const bool isNew = deps.version && deps.version->Get().first;
    m->notifsWrapper->setVisible(items.unsent > 0 || isNew);
    if (m->popup && m->popup->isVisible()) {
        // The cashier is choosing in it: it is rebuilt once it closes.
        m->rebuildPending = true;
        return;
    }
    m->rebuildPending = false;
    // The popup is a child of the icon, so it cannot outlive it.
    auto* popup = new QMenu(m->icon);
    popup->setObjectName(QStringLiteral("burgerPopup"));
    const auto theme = ecran::style::Current();
    for (const MenuEntry& e : items.entries) {
        QAction* a = popup->addAction(theme.Icon(e.icon), QString::fromStdString(e.label));
        if (e.action) {
            // With the popup as context, the connection ends when the popup is deleted. Entries
            // without an action get no connection, since calling an empty std::function would
            // throw.
            QObject::connect(a, &QAction::triggered, popup, [action = e.action] { action(); });
        }
    }
    // After the chosen entry's action (queued), the rebuild put off while it was open.
    QObject::connect(
        popup, &QMenu::aboutToHide, m->icon,
        [m] {
            // If the popup has been opened again before this queued call runs, updateMenu sees it
            // visible and leaves the flag set for the next closing.
            if (m->rebuildPending) {
                updateMenu(lastDeps());
            }
        },
        Qt::QueuedConnection);
    if (m->popup) {
        // Deferred deletion lets events still under way in the old popup finish first.
        m->popup->deleteLater();
    }
    m->popup = popup;
}

const BurgerMenu* Menu() {
    return menuCell();
}

// Does nothing without a point of sale. The sales are read once, on opening, so the list does not
// follow later changes.
void openVentesNotSync(const Deps& deps) {
    auto pdv = deps.session ? deps.session->GetCurrentPdv() : nullptr;
    if (!pdv) {
        return;
    }
    auto ventes = metier::GetStore()->GetAllVentes(pdv->ID);
    if (!ventes) {
        ecran::widgets::ShowError(ventes.error());
        return;
    }
    auto* content = new QWidget();
    auto* box = new QVBoxLayout(content);
    auto* top = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Ventes non synchronisées"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    auto* close = new QPushButton(ecran::style::Current().Icon("cancel"), QString());
    close->setObjectName(QStringLiteral("closeVentes"));
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(close);
    box->addLayout(top);

    // The list is moved into the table, so ventes holds nothing usable from here on.
    auto* table = new UnsentTable(std::move(*ventes));
    box->addWidget(table, 1);

    auto* errBtn = new QPushButton(ecran::style::Current().Icon("error"), QStringLiteral("Erreur de synchronisation"));
    errBtn->setObjectName(QStringLiteral("syncErrorButton"));
    ecran::style::SetImportance(errBtn, ecran::style::Importance::Danger);
    // Visibility is settled when the dialog opens, while the click asks for the error again: one
    // cleared in the meantime shows nothing.
    errBtn->setVisible(static_cast<bool>(metier::GetSyncError()));
    QObject::connect(errBtn, &QPushButton::clicked, [] {
        if (auto err = metier::GetSyncError()) {
            ecran::widgets::ShowError(err);
        }
    });
    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    bottom->addWidget(errBtn);
    bottom->addStretch(1);
    box->addLayout(bottom);

    QDialog* popup = ecran::widgets::NewModal(content);
    popup->setObjectName(QStringLiteral("ventesPopup"));
    // deleteLater keeps the dialog alive until this click handler has returned.
    QObject::connect(close, &QPushButton::clicked, popup, [popup, deps] {
        popup->hide();
        popup->deleteLater();
        send(deps, application::KindBack);
    });
    QWidget* win = deps.win ? deps.win->window() : nullptr;
    if (win) {
        // Multiplying before dividing keeps the integer result close: a window 1000 by 800 gives
        // 550 by 640. Without a window the dialog keeps its own size.
        popup->resize(win->width() * 55 / 100, win->height() * 80 / 100);
    }
    popup->show();
}

}  // namespace infobar
