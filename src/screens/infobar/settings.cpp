// The settings pop-up around the tabs of ecran::param.
#include <memory>
#include <string>
#include <thread>

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/metier/synchro.h"
#include "data/network/client.h"
#include "screens/infobar/menu.h"
#include "screens/param/param.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/gui.h"
#include "screens/widgets/window.h"

namespace infobar {

namespace {

QPointer<QDialog>& popupCell() {
    static QPointer<QDialog> p;
    return p;
}

void closePopUp(QDialog* popup, const Deps& deps) {
    if (deps.win) {
        ecran::widgets::Unfocus(deps.win->window());
    }
    if (popup) {
        popup->hide();
        // The tabs live as long as the process: take them out before the pop-up goes.
        if (auto* tabs = popup->findChild<QTabWidget*>(QStringLiteral("appTab"))) {
            tabs->hide();
            tabs->setParent(nullptr);
        }
        popup->deleteLater();
    }
    if (deps.ec) {
        deps.ec->Send(application::Event{std::string(application::KindBack), {}});
    }
}

// Writes the record to the file and hands it to the network layer, the printing
// service and the theme; false when an entry's text was refused (the tabs show
// it, the pop-up stays open) or the file could not be written.
bool save(QDialog* popup, const Deps& deps) {
    if (ecran::param::SubmitPending()) {
        return false;
    }
    const cfg::Preferences& p = *deps.prefs;
    if (auto err = cfg::SavePreferences(p)) {
        ecran::widgets::ShowError(err);
        return false;
    }
    network::Setup(p);
    network::UpdateShortTimeout();
    if (deps.printer) {
        deps.printer->UpdateInstance(p);
    }
    ecran::style::Install(ecran::style::CustomTheme{p.FontSize, p.FontColor, p.Theme});
    closePopUp(popup, deps);
    return true;
}

// What the pop-up opened with: the record, and what the tabs apply at once
// outside it (the till number).
struct Opened {
    cfg::Preferences prefs;
    std::string caisseNum;
};

// Whether the pop-up changed anything since it opened.
bool changed(const Deps& deps, const Opened& opened) {
    return !(*deps.prefs == opened.prefs) || (deps.session && deps.session->GetCaisseNum() != opened.caisseNum);
}

// Puts back the record, the till number and the window's full-screen state
// as the pop-up opened with them.
void putBack(const Deps& deps, const Opened& opened) {
    if (deps.prefs->FullScreen != opened.prefs.FullScreen) {
        // The check switches the window and writes the record.
        if (const ecran::param::ParamsUI* ui = ecran::param::UI()) {
            ui->fullScreenCheck->setChecked(opened.prefs.FullScreen);
        }
    }
    *deps.prefs = opened.prefs;
    if (deps.session && deps.session->GetCaisseNum() != opened.caisseNum) {
        if (auto err = deps.session->SetCaisseNum(opened.caisseNum)) {
            ecran::widgets::ShowError(err);
        }
    }
}

// Switches the sale core to test mode on a worker task while the loading
// dialog shows (the switch waits for an upload pass under way); the record
// says "test" only once the switch has taken place, and from then on whatever
// becomes of the pop-up's edits (the core stays in test mode until the next
// start).
void switchToTestMode(QPointer<QDialog> popup, const Deps& deps, std::shared_ptr<Opened> opened,
                      QPointer<QPushButton> button) {
    ecran::widgets::ShowLoading("Passage en mode test...");
    std::thread([popup, deps, opened, button] {
        const support::Error err = metier::SetTestMode();
        ecran::widgets::RunOnGui([popup, deps, opened, button, err] {
            ecran::widgets::HideLoading();
            if (err) {
                ecran::widgets::ShowError(err);
                return;
            }
            deps.prefs->Mode = "test";
            opened->prefs.Mode = "test";
            if (button) {
                button->hide();
            }
            save(popup, deps);
        });
    }).detach();
}

}  // namespace

QDialog* SettingsPopup() {
    QDialog* p = popupCell();
    return p && p->isVisible() ? p : nullptr;
}

void openSettings(const Deps& deps) {
    auto opened =
        std::make_shared<Opened>(Opened{*deps.prefs, deps.session ? deps.session->GetCaisseNum() : std::string()});

    auto* cancel = new QPushButton(QStringLiteral("Annuler"));
    cancel->setObjectName(QStringLiteral("cancelSettings"));
    auto* saveBtn = new QPushButton(QStringLiteral("Enregistrer"));
    saveBtn->setObjectName(QStringLiteral("saveSettings"));
    ecran::style::SetImportance(saveBtn, ecran::style::Importance::High);
    auto* testMode = new QPushButton(QStringLiteral("Activer le mode test"));
    testMode->setObjectName(QStringLiteral("testModeButton"));
    const bool hideTest = deps.prefs->Mode == "test" || (deps.session && deps.session->GetCurrentPdv());

    QTabWidget* tabs = ecran::param::Get(ecran::param::Deps{deps.win, deps.session, deps.printer, deps.prefs});

    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(tabs, 1);
    auto* bottom = new QVBoxLayout();
    bottom->setContentsMargins(8, 8, 8, 8);
    bottom->addWidget(testMode);
    auto* stack = new QWidget();
    stack->setMinimumHeight(60);
    auto* grid = new QGridLayout(stack);
    grid->addWidget(cancel, 0, 0);
    grid->addWidget(saveBtn, 0, 1);
    bottom->addWidget(stack);
    layout->addLayout(bottom);
    tabs->show();
    testMode->setVisible(!hideTest);

    QDialog* popup = ecran::widgets::NewModal(content);
    popup->setObjectName(QStringLiteral("settingsPopup"));
    popupCell() = popup;

    QObject::connect(saveBtn, &QPushButton::clicked, popup, [popup, deps] { save(popup, deps); });
    QObject::connect(cancel, &QPushButton::clicked, popup, [popup, deps, opened] {
        if (!changed(deps, *opened)) {
            closePopUp(popup, deps);
            return;
        }
        ecran::widgets::ShowConfirm("Attention",
                                    "Si vous annulez, vos modifications seront perdues.\n"
                                    "Souhaitez-vous vraiment annuler ?",
                                    "Non", "Oui", [popup = QPointer<QDialog>(popup), deps, opened](bool yes) {
                                        if (!yes || !popup) {
                                            return;
                                        }
                                        putBack(deps, *opened);
                                        closePopUp(popup, deps);
                                    });
    });
    QObject::connect(testMode, &QPushButton::clicked, popup, [popup, deps, opened, testMode] {
        // A text the save would refuse stops the switch before anything
        // switches, as it stops the save.
        if (ecran::param::SubmitPending()) {
            return;
        }
        ecran::widgets::ShowConfirm(
            "Confirmation",
            "Vous allez passer en mode test.\n"
            "Aucune des actions ou ventes effectuées ne sera prise en compte.\n"
            "Souhaitez-vous continuer ?",
            "Non", "Oui",
            [popup = QPointer<QDialog>(popup), deps, opened, button = QPointer<QPushButton>(testMode)](bool yes) {
                if (!yes || !popup) {
                    return;
                }
                switchToTestMode(popup, deps, opened, button);
            });
    });

    QWidget* win = deps.win ? deps.win->window() : nullptr;
    if (win) {
        popup->resize(win->width() * 60 / 100, win->height() * 90 / 100);
    }
    popup->show();
}

}  // namespace infobar
