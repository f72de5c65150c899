// The tab "Technique" and its "Actions" menu.
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/cfg/config.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/metier/store.h"
#include "core/metier/synchro.h"
#include "screens/param/internal.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/gui.h"
#include "shell/application/restart.h"
#include "support/log.h"

namespace ecran::param {

namespace {

Restarter& restarter() {
    static Restarter r = [] { return application::RestartCaisse(); };
    return r;
}

FolderPicker& folderPicker() {
    static FolderPicker p = [](QWidget* win, std::function<void(const std::string&)> chosen) {
        auto* dialog = new QFileDialog(win);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Sélectionner"));
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen](const QString& path) { chosen(path.toStdString()); });
        dialog->open();
    };
    return p;
}

}  // namespace

void SetRestarterForTest(Restarter restart) {
    restarter() = std::move(restart);
}

void SetFolderPickerForTest(FolderPicker picker) {
    folderPicker() = std::move(picker);
}

namespace internal {

namespace {

// Takes an entry's text into the record; the error when the text is refused
// (the record unchanged then).
using SubmitAction = std::function<support::Error(const QString&)>;

// The submit actions of the entries that have one, by identifier.
std::map<std::string, SubmitAction>& submitActions() {
    static std::map<std::string, SubmitAction> m;
    return m;
}

void setSubmit(widgets::CustomEntry* e, const std::string& id, SubmitAction action) {
    submitActions()[id] = action;
    e->SetOnSubmitted([action = std::move(action)](const QString& text) {
        if (auto err = action(text)) {
            widgets::ShowError(err);
        }
    });
}

std::string runModeFolder() {
    return deps().prefs->Mode == "test" ? "test" : "";
}

QString dataFolder() {
    std::filesystem::path p = cfg::GetDataPath();
    if (const std::string sub = runModeFolder(); !sub.empty()) {
        p /= sub;
    }
    return QString::fromStdString(p.string());
}

QLabel* bold(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLabel* italic() {
    auto* l = new QLabel();
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Restarts the till; when it cannot, says so (the process goes on).
void restart() {
    if (auto err = restarter()()) {
        widgets::ShowError(support::Errorf("échec du redémarrage : %w", err));
    }
}

// Moves the data folder to path, then restarts. No upload pass runs from the
// copy of the database to the end of the process, so a sale sent meanwhile can
// not stay in the copy and be sent again. The configuration is put back as it
// was when the move or the restart fails, so that this process and the next
// start keep using the folder that holds the latest sales. Runs on a worker
// task: it waits for an upload pass under way, then copies the database.
void moveDataFolder(const std::string& path, const cfg::Preferences& prefs, const std::string& caisseNum) {
    // An unreadable configuration meant the default data folder: that is the
    // folder to point back to, with the session's till number.
    cfg::Config before;
    if (auto loaded = cfg::LoadConfig()) {
        before = *loaded;
    } else {
        before.CaisseNum = caisseNum;
    }
    support::Error moveErr;
    const support::Error restartErr = metier::WithoutUploads([&]() -> support::Error {
        if (auto err = cfg::SetDataPath(path, prefs)) {
            moveErr = err;
            return {};
        }
        return restarter()();
    });
    if (!moveErr && !restartErr) {
        widgets::RunOnGui([] { widgets::HideLoading(); });
        return;
    }
    if (auto err = cfg::WriteConfig(before)) {
        support::log::Printf("retour à l'ancienne configuration impossible : %v", err);
    }
    if (moveErr) {
        support::log::Printf("modification de l'emplacement de sauvegarde : %v", moveErr);
    }
    widgets::RunOnGui([moveErr, restartErr] {
        widgets::HideLoading();
        if (moveErr) {
            widgets::ShowError(support::Error::New("erreur lors de la modification de l'emplacement de sauvegarde"));
            return;
        }
        widgets::ShowError(support::Errorf("échec du redémarrage : %w", restartErr));
    });
}

// Starts the move on a worker task behind the loading dialog, with a copy of
// the live record (unsaved edits of the pop-up included).
void startDataFolderMove(const std::string& path) {
    const cfg::Preferences prefs = *deps().prefs;
    const std::string caisseNum = deps().session != nullptr ? deps().session->GetCaisseNum() : std::string();
    widgets::ShowLoading("Déplacement des données...");
    std::thread([path, prefs, caisseNum] { moveDataFolder(path, prefs, caisseNum); }).detach();
}

void chooseDataFolder() {
    folderPicker()(deps().win, [](const std::string& path) {
        if (path.empty()) {
            return;
        }
        widgets::ShowConfirm("Redémarrage nécessaire",
                             "La modification de l'emplacement de sauvegarde nécessite un redémarrage.\n"
                             "Souhaitez-vous continuer ?",
                             "Plus tard", "Redémarrer", [path](bool yes) {
                                 if (yes) {
                                     startDataFolderMove(path);
                                 }
                             });
    });
}

void sendData() {
    std::thread([] {
        support::Error err = metier::PostDBFile();
        widgets::RunOnGui([err] {
            if (err) {
                widgets::ShowError(err);
            } else {
                widgets::ShowInfo("Information", "Le fichier de données a bien été envoyé.");
            }
        });
    }).detach();
}

// The message of the data reset, naming the unsent sales that it would lose
// when the count is known: those of every point of sale, as the whole database
// goes, else those of the point of sale logged in.
std::string resetDataMessage() {
    std::string msg =
        "Cette action va supprimer toutes vos données et redémarrer la caisse.\n"
        "Vous risquez de perdre des ventes en cours ou en attente de synchronisation.\n";
    auto n = metier::GetStore()->CountAllVentes();
    if (!n) {
        n = metier::CountVentes();
    }
    if (n && *n > 0) {
        msg += support::Errorf("%d vente(s) non synchronisée(s) seront perdues.\n", *n).message();
    }
    return msg + "Êtes-vous sûr ?";
}

void resetData() {
    widgets::ShowConfirm("Attention", resetDataMessage(), "Non", "Oui", [](bool yes) {
        if (!yes) {
            return;
        }
        if (auto err = metier::ResetDB(runModeFolder())) {
            widgets::ShowError(err);
            return;
        }
        restart();
    });
}

void resetConfig() {
    widgets::ShowConfirm("Attention",
                         "Cette action va supprimer votre configuration et vos préférences, puis redémarrer la "
                         "caisse.\nÊtes-vous sûr ?",
                         "Non", "Oui", [](bool yes) {
                             if (!yes) {
                                 return;
                             }
                             if (auto err = cfg::ResetConfig()) {
                                 widgets::ShowError(err);
                                 return;
                             }
                             restart();
                         });
}

QMenu* menuTechnique() {
    auto* menu = new QMenu();
    const style::CustomTheme theme = style::Current();
    menu->addAction(theme.Icon("folder"), QStringLiteral("Modifier l'emplacement des données"), chooseDataFolder);
    menu->addAction(theme.Icon("mailSend"), QStringLiteral("Envoyer les données pour diagnostique"), sendData);
    menu->addAction(theme.Icon("warning"), QStringLiteral("Réinitialiser les données"), resetData);
    menu->addAction(theme.Icon("warning"), QStringLiteral("Réinitialiser la configuration"), resetConfig);
    return menu;
}

widgets::CustomEntry* proxyEntry(const char* id, const char* placeholder, const std::string& text,
                                 std::string cfg::Preferences::*field) {
    auto* e = widgets::NewCustomEntry(id, false, nullptr);
    e->setPlaceholderText(QString::fromUtf8(placeholder));
    e->setText(QString::fromStdString(text));
    setSubmit(e, id, [field](const QString& typed) {
        (*deps().prefs).*field = typed.toStdString();
        return support::Error();
    });
    return e;
}

void updateProxy() {
    ProxyFormUI& p = ui().proxyUI;
    const cfg::Preferences& prefs = *deps().prefs;
    p.addrEntry->setText(QString::fromStdString(prefs.ProxyAddr));
    p.portEntry->setText(QString::fromStdString(prefs.ProxyPort));
    p.userEntry->setText(QString::fromStdString(prefs.ProxyUser));
    p.passEntry->setText(QString::fromStdString(prefs.ProxyPass));
}

QWidget* createProxyParam() {
    ProxyFormUI& p = ui().proxyUI;
    const cfg::Preferences& prefs = *deps().prefs;
    p.addrEntry = proxyEntry("proxyAddr", "127.0.0.1", prefs.ProxyAddr, &cfg::Preferences::ProxyAddr);
    p.portEntry = proxyEntry("proxyPort", "8080", prefs.ProxyPort, &cfg::Preferences::ProxyPort);
    p.userEntry = proxyEntry("proxyUser", "user", prefs.ProxyUser, &cfg::Preferences::ProxyUser);
    p.passEntry = proxyEntry("proxyPass", "password", prefs.ProxyPass, &cfg::Preferences::ProxyPass);
    p.passEntry->setEchoMode(QLineEdit::Password);
    p.formContainer = new QWidget();
    auto* box = new QVBoxLayout(p.formContainer);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(bold(QStringLiteral("Proxy")));
    auto* g1 = new QGridLayout();
    g1->addWidget(RowLabel(QStringLiteral("Identifiant")), 0, 0);
    g1->addWidget(p.userEntry, 0, 1);
    g1->addWidget(RowLabel(QStringLiteral("Mot de passe")), 0, 2);
    g1->addWidget(p.passEntry, 0, 3);
    g1->addWidget(RowLabel(QStringLiteral("Adresse")), 1, 0);
    g1->addWidget(p.addrEntry, 1, 1);
    g1->addWidget(RowLabel(QStringLiteral("Port")), 1, 2);
    g1->addWidget(p.portEntry, 1, 3);
    box->addLayout(g1);
    return p.formContainer;
}

}  // namespace

QWidget* createTechniqueTab() {
    ParamsUI& u = ui();
    u.actionMenu = menuTechnique();
    u.menuBtn = new QToolButton();
    u.menuBtn->setObjectName(QStringLiteral("menuBtn"));
    u.menuBtn->setText(QStringLiteral("Actions"));
    u.menuBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    u.menuBtn->setIcon(style::Current().Icon("moreVertical"));
    QObject::connect(u.menuBtn, &QToolButton::clicked, [] {
        ParamsUI& p = ui();
        QWidget* win = deps().win ? deps().win->window() : p.menuBtn->window();
        const QPoint at(p.appTab ? p.appTab->width() : 0, 3 * p.menuBtn->height());
        p.actionMenu->popup(win->mapToGlobal(at));
    });
    u.dataPathValue = italic();
    u.dataPathValue->setObjectName(QStringLiteral("dataPathValue"));
    u.dataPathValue->setText(dataFolder());
    u.configPathValue = italic();
    u.configPathValue->setText(QString::fromStdString(cfg::GetDefaultConfigPath()));

    u.timeoutValue = widgets::NewCustomEntry("timeout", false, nullptr);
    u.timeoutValue->setText(QString::number(deps().prefs->ReqTimeout));
    u.timeoutValue->setMaximumWidth(80);
    setSubmit(u.timeoutValue, "timeout", [](const QString& text) {
        auto n = ParseWhole(text.toStdString());
        if (!n) {
            return support::Errorf("le délai doit être un nombre entier de secondes : %q", text.toStdString());
        }
        // The load would put such a value back to its default: it is not taken.
        if (auto err = cfg::CheckReqTimeout(*n)) {
            return err;
        }
        deps().prefs->ReqTimeout = *n;
        return support::Error();
    });

    auto* tab = new QWidget();
    auto* box = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout();
    top->addWidget(bold(QStringLiteral("Données")));
    top->addStretch(1);
    top->addWidget(u.menuBtn);
    box->addLayout(top);
    box->addWidget(u.dataPathValue);
    box->addWidget(bold(QStringLiteral("Fichier de configuration")));
    box->addWidget(u.configPathValue);
    box->addWidget(bold(QStringLiteral("Paramètres réseau")));
    auto* timeoutRow = new QHBoxLayout();
    timeoutRow->addWidget(new QLabel(QString::fromUtf8(cfg::kReqTimeoutLabel)));
    timeoutRow->addWidget(u.timeoutValue);
    timeoutRow->addStretch(1);
    box->addLayout(timeoutRow);
    box->addWidget(createProxyParam());
    return tab;
}

void updateTechnique() {
    ParamsUI& u = ui();
    u.dataPathValue->setText(dataFolder());
    u.configPathValue->setText(QString::fromStdString(cfg::GetDefaultConfigPath()));
    u.timeoutValue->setText(QString::number(deps().prefs->ReqTimeout));
    updateProxy();
}

}  // namespace internal

namespace {

// Shows the entry with the focus on it and its text selected, for the cashier
// to type the value again: selected still when the keyboard comes back to it
// after the error's message, whatever the order in which the windows get the
// activation back.
void showRefused(widgets::CustomEntry* e) {
    if (QTabWidget* tabs = internal::ui().appTab) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(e)) {
                tabs->setCurrentIndex(i);
                break;
            }
        }
    }
    e->setFocus(Qt::OtherFocusReason);
    e->SelectForTyping();
}

}  // namespace

support::Error SubmitPending() {
    for (const char* id : {"caisseNum", "proxyAddr", "proxyPort", "proxyUser", "proxyPass", "nbPrints", "timeout"}) {
        auto* e = widgets::GetEntry(id);
        auto it = internal::submitActions().find(id);
        if (e == nullptr || it == internal::submitActions().end()) {
            continue;
        }
        if (auto err = it->second(e->text())) {
            showRefused(e);
            widgets::ShowError(err);
            return err;
        }
    }
    return {};
}

}  // namespace ecran::param
