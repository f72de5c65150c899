// The tabs "Général" and "Affichage & Son".
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "core/metier/libelles.h"
#include "screens/param/internal.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"

namespace ecran::param::internal {

namespace {

std::vector<std::string> paymentLabels() {
    const auto labels = metier::Libelles().Labels();
    return {labels.begin(), labels.end()};
}

// The default-payment choices under the current labels, the stored mode shown.
void setDefaultPaiement() {
    ParamsUI& u = ui();
    // The choices are replaced before the selection, so that the selection is made against the
    // current labels. The preference holds an identifier, which LibelleDe turns into the label
    // shown; the select's own action does the reverse with IdentifiantDe.
    SetChoices(u.defaultPaiementSelect, paymentLabels());
    SetSelected(u.defaultPaiementSelect, metier::LibelleDe(deps().prefs->DefaultPaiement));
}

// When the state does change, the action writes the same value back into the preferences and its
// side effect follows: the payment select is enabled or disabled, or the window enters or leaves
// full screen.
void setCheck(QCheckBox* check, bool value) {
    check->setChecked(value);  // its action runs only when the state changes
}

// Signals are blocked because the slider holds only tenths and its action would store the rounded
// value. With 0.75 the slider goes to 8 (7.5 + 0.5, cut to an integer) and the preference would
// become 0.8; blocked, it stays 0.75 and the caption says 75%.
void setVolume(double volume) {
    QSignalBlocker b(ui().volumeSlider);
    ui().volumeSlider->setValue(static_cast<int>(volume * 10 + 0.5));
    ui().volumeCaption->setText(QString::fromStdString(VolumeCaption(volume)));
}

// Same scheme in whole sizes: 12.6 puts the slider at 13 while the preference keeps 12.6. The
// caption is set here because the blocked slider does not run the action that would update it.
void setPolice(double size) {
    QSignalBlocker b(ui().policeSlider);
    ui().policeSlider->setValue(static_cast<int>(size + 0.5));
    ui().policeCaption->setText(QString::fromStdString(PoliceCaption(size)));
}

// Shows the window in full screen or not.
void switchFullScreen(bool on) {
    // The widget kept in deps() may sit inside a window; window() gives the top-level one, whose
    // state is the one to change.
    QWidget* win = deps().win ? deps().win->window() : nullptr;
    if (!win) {
        return;
    }
    // Only the full-screen bit changes, so a maximized window keeps its maximized flag on entering
    // and on leaving.
    win->setWindowState(on ? (win->windowState() | Qt::WindowFullScreen)
                           : (win->windowState() & ~Qt::WindowFullScreen));
}

}  // namespace

// Takes a fraction of the full volume, not a percentage: 0.3 gives "Volume des notifications :
// 30%".
std::string VolumeCaption(double volume) {
    return fmt::format("{} {:.0f}%", "Volume des notifications :", volume * 100);
}

std::string PoliceCaption(double size) {
    return fmt::format("{} {:.0f}", "Taille de la police :", size);
}

// The handlers capture nothing and ask deps() and ui() when they run, so they do not depend on
// this function's local references. The widgets are made without a parent; adding the layouts to
// the tab gives them one.
QWidget* createGeneralTab() {
    ParamsUI& u = ui();
    auto& prefs = deps().prefs;
    metier::Session* session = deps().session;

    u.caisseNumValue = widgets::NewCustomEntry("caisseNum", false, nullptr);
    u.caisseNumValue->setText(QString::fromStdString(session->GetCaisseNum()));
    QObject::connect(u.caisseNumValue, &QLineEdit::textChanged, u.caisseNumValue, [](const QString& text) {
        // The handler runs at each change of the text: typing 12 into an empty field sets 1, then
        // 12. An emptied field counts as a step between two numbers, so the session keeps its last
        // one.
        if (text.isEmpty()) {
            return;
        }
        metier::Session* s = deps().session;
        if (auto err = s->SetCaisseNum(text.toStdString())) {
            widgets::ShowError(err);
            // After a refusal the field shows the session's number again. Unblocked, setText would
            // enter this handler a second time with that number.
            QSignalBlocker b(ui().caisseNumValue);
            ui().caisseNumValue->setText(QString::fromStdString(s->GetCaisseNum()));
        }
    });

    u.defaultPaiementSelect = NewSelect(paymentLabels(), SelectOne, [](const std::string& label) {
        deps().prefs->DefaultPaiement = metier::IdentifiantDe(label);
    });
    u.defaultPaiementSelect->setObjectName(QStringLiteral("defaultPaiementSelect"));
    SetSelected(u.defaultPaiementSelect, metier::LibelleDe(prefs->DefaultPaiement));

    u.remiseCheck = new QCheckBox(QStringLiteral("Remise en pourcentage"));
    u.remiseCheck->setChecked(prefs->RemisePourcent);
    QObject::connect(u.remiseCheck, &QCheckBox::toggled, [](bool on) { deps().prefs->RemisePourcent = on; });

    u.preFillEncaissCheck = new QCheckBox(QStringLiteral("Pré-remplir montant encaissement"));
    u.preFillEncaissCheck->setChecked(prefs->PreFillEncaiss);
    QObject::connect(u.preFillEncaissCheck, &QCheckBox::toggled, [](bool on) { deps().prefs->PreFillEncaiss = on; });

    u.forceModePaiementCheck = new QCheckBox(QStringLiteral("Forcer la saisie du mode de paiement"));
    // Connected before its first setChecked, unlike the two boxes above: a stored true then fires
    // toggled and disables the payment select, which must exist by now. A stored false fires
    // nothing, since the box starts unchecked.
    QObject::connect(u.forceModePaiementCheck, &QCheckBox::toggled, [](bool on) {
        deps().prefs->ForceModePaiement = on;
        ui().defaultPaiementSelect->setEnabled(!on);
    });
    u.forceModePaiementCheck->setChecked(prefs->ForceModePaiement);

    auto* tab = new QWidget();
    auto* box = new QVBoxLayout(tab);
    auto* grid = new QGridLayout();
    auto* entryBox = new QHBoxLayout();
    entryBox->addWidget(u.caisseNumValue);
    entryBox->addStretch(1);
    grid->addWidget(RowLabel(QStringLiteral("Caisse n°")), 0, 0);
    grid->addLayout(entryBox, 0, 1);
    grid->addWidget(u.remiseCheck, 1, 1);
    grid->addWidget(u.preFillEncaissCheck, 2, 1);
    grid->addWidget(u.forceModePaiementCheck, 3, 1);
    grid->addWidget(RowLabel(QStringLiteral("Mode de paiement par défaut")), 4, 0);
    grid->addWidget(u.defaultPaiementSelect, 4, 1);
    grid->setColumnStretch(1, 1);
    box->addLayout(grid);
    u.caisseNumValue->setMaximumWidth(120);
    return tab;
}

void updateGeneral() {
    ParamsUI& u = ui();
    auto& prefs = deps().prefs;
    setCheck(u.remiseCheck, prefs->RemisePourcent);
    // When the text differs, this goes through the textChanged handler, which hands the session
    // the number just read from it.
    u.caisseNumValue->setText(QString::fromStdString(deps().session->GetCaisseNum()));
    setDefaultPaiement();
    setCheck(u.forceModePaiementCheck, prefs->ForceModePaiement);
    setCheck(u.preFillEncaissCheck, prefs->PreFillEncaiss);
}

QWidget* createAffichageTab() {
    ParamsUI& u = ui();
    auto& prefs = deps().prefs;

    u.fullScreenCheck = new QCheckBox(QStringLiteral("Plein écran"));
    u.fullScreenCheck->setChecked(prefs->FullScreen);
    // Connected after the first setChecked, so that building the tab leaves the window as it is; a
    // click, or updateAffichage with another value, does switch it.
    QObject::connect(u.fullScreenCheck, &QCheckBox::toggled, [](bool on) {
        switchFullScreen(on);
        deps().prefs->FullScreen = on;
    });

    std::vector<std::string> colors(style::colorOrder.begin(), style::colorOrder.end());
    u.colorSelect = NewSelect(colors, SelectOne, [](const std::string& c) { deps().prefs->FontColor = c; });
    u.colorSelect->setObjectName(QStringLiteral("colorSelect"));
    SetSelected(u.colorSelect, prefs->FontColor);

    u.themeSelect = NewSelect({"Clair", "Sombre", "Rose"}, SelectOne, [](const std::string& t) {
        // Choosing the theme already stored leaves the colour alone; a real change puts the colour
        // select back to "Défaut", which is why that select is built first.
        if (t == deps().prefs->Theme) {
            return;
        }
        deps().prefs->Theme = t;
        SetSelected(ui().colorSelect, "Défaut");
    });
    u.themeSelect->setObjectName(QStringLiteral("themeSelect"));
    SetSelected(u.themeSelect, prefs->Theme);

    u.policeSlider = new QSlider(Qt::Horizontal);
    u.policeSlider->setRange(10, 20);
    u.policeSlider->setSingleStep(1);
    u.policeSlider->setPageStep(1);
    u.policeCaption = new QLabel();
    setPolice(prefs->FontSize);
    QObject::connect(u.policeSlider, &QSlider::valueChanged, [](int v) {
        deps().prefs->FontSize = static_cast<float>(v);
        ui().policeCaption->setText(QString::fromStdString(PoliceCaption(v)));
    });

    u.volumeSlider = new QSlider(Qt::Horizontal);
    u.volumeSlider->setRange(0, 10);  // tenths of the full volume
    u.volumeSlider->setSingleStep(1);
    u.volumeSlider->setPageStep(1);
    u.volumeCaption = new QLabel();
    setVolume(prefs->Volume);
    // The slider's integer position becomes a fraction again: 7 stores 0.7 and the caption says
    // 70%.
    QObject::connect(u.volumeSlider, &QSlider::valueChanged, [](int v) {
        deps().prefs->Volume = v / 10.0;
        ui().volumeCaption->setText(QString::fromStdString(VolumeCaption(v / 10.0)));
    });

    auto* tab = new QWidget();
    auto* box = new QVBoxLayout(tab);
    auto* grid = new QGridLayout();
    grid->addWidget(u.fullScreenCheck, 0, 1);
    grid->addWidget(RowLabel(QStringLiteral("Thème")), 1, 0);
    grid->addWidget(u.themeSelect, 1, 1);
    grid->addWidget(RowLabel(QStringLiteral("Couleur de la police")), 2, 0);
    grid->addWidget(u.colorSelect, 2, 1);
    u.policeCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    u.volumeCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(u.policeCaption, 3, 0);
    grid->addWidget(u.policeSlider, 3, 1);
    grid->addWidget(u.volumeCaption, 4, 0);
    grid->addWidget(u.volumeSlider, 4, 1);
    grid->setColumnStretch(1, 1);
    box->addLayout(grid);
    return tab;
}

void updateAffichage() {
    ParamsUI& u = ui();
    auto& prefs = deps().prefs;
    setVolume(prefs->Volume);
    setCheck(u.fullScreenCheck, prefs->FullScreen);
    // This selects the stored theme, which the theme's action ignores, so the stored colour is not
    // reset before the last line shows it.
    SetSelected(u.themeSelect, prefs->Theme);
    setPolice(prefs->FontSize);
    SetSelected(u.colorSelect, prefs->FontColor);
}

}  // namespace ecran::param::internal
