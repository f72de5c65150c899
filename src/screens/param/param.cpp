/*
 * Keeps the one set of settings tabs of the process and the helpers that their builders share. The
 * first Get stores the dependencies and builds the four tabs; a later one stores the new
 * dependencies and refreshes the same widgets from them. Builders and refreshers reach the
 * controls and the dependencies through ui() and deps(), which both read a single static state.
 * That state also holds the action of each select, so that a choice made by code runs what a
 * cashier's pick runs.
 */
#include "screens/param/param.h"

#include <map>

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "screens/param/internal.h"

namespace ecran::param {

namespace internal {

namespace {

struct State {
    ParamsUI ui;
    Deps deps;
    bool built = false;
    std::map<QComboBox*, std::function<void(const std::string&)>> selectActions;
};

State& state() {
    static State s;
    return s;
}

QWidget* padded(QWidget* content) {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content);
    layout->addStretch(1);
    return box;
}

}  // namespace

ParamsUI& ui() {
    return state().ui;
}

Deps& deps() {
    return state().deps;
}

QComboBox* NewSelect(const std::vector<std::string>& choices, const char* placeholder,
                     std::function<void(const std::string&)> action) {
    auto* select = new QComboBox();
    // The list drops from the box instead of covering the rows above it to put
    // the current choice over the box.
    select->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    for (const std::string& c : choices) {
        select->addItem(QString::fromStdString(c));
    }
    select->setPlaceholderText(QString::fromUtf8(placeholder));
    // Adding to an empty combo box can make its first item current; -1 brings the placeholder
    // back.
    select->setCurrentIndex(-1);
    state().selectActions[select] = action;
    // Qt emits activated only for the user's own picks, so setCurrentIndex does not run the action
    // through here.
    QObject::connect(select, &QComboBox::activated, select, [select](int index) {
        auto it = state().selectActions.find(select);
        if (index >= 0 && it != state().selectActions.end() && it->second) {
            it->second(select->itemText(index).toStdString());
        }
    });
    return select;
}

void SetSelected(QComboBox* select, const std::string& value) {
    const int index = select->findText(QString::fromStdString(value), Qt::MatchExactly);
    select->setCurrentIndex(index);
    if (index < 0) {
        return;
    }
    // setCurrentIndex emits no activated signal, so the action is run by hand, once.
    auto it = state().selectActions.find(select);
    if (it != state().selectActions.end() && it->second) {
        it->second(value);
    }
}

void SetChoices(QComboBox* select, const std::vector<std::string>& choices) {
    // Read before clear(), which drops the current choice.
    const QString shown = select->currentIndex() >= 0 ? select->currentText() : QString();
    select->clear();
    for (const std::string& c : choices) {
        select->addItem(QString::fromStdString(c));
    }
    // With "B" shown, new choices "B", "C" give index 0; choices "C", "D" give -1, hence the
    // placeholder. The action runs in neither case.
    select->setCurrentIndex(shown.isEmpty() ? -1 : select->findText(shown, Qt::MatchExactly));
}

std::string Selected(const QComboBox* select) {
    return select->currentIndex() >= 0 ? select->currentText().toStdString() : std::string();
}

QLabel* RowLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace internal

namespace {

void makeTabs() {
    ParamsUI& ui = internal::ui();
    ui.generalSettings = internal::createGeneralTab();
    ui.affichageSettings = internal::createAffichageTab();
    ui.ticketSettings = internal::createTicketTab();
    ui.techniqueSettings = internal::createTechniqueTab();
    ui.appTab = new QTabWidget();
    ui.appTab->setObjectName(QStringLiteral("appTab"));
    ui.appTab->addTab(internal::padded(ui.generalSettings), QStringLiteral("Général"));
    // Qt takes a single & in a tab title as a shortcut mark; the doubled one shows as &.
    ui.appTab->addTab(internal::padded(ui.affichageSettings), QStringLiteral("Affichage && Son"));
    ui.appTab->addTab(internal::padded(ui.ticketSettings), QStringLiteral("Ticket"));
    ui.appTab->addTab(internal::padded(ui.techniqueSettings), QStringLiteral("Technique"));
}

void update() {
    internal::ui().appTab->setCurrentIndex(0);
    internal::updateGeneral();
    internal::updateAffichage();
    internal::updateTicket();
    internal::updateTechnique();
}

}  // namespace

QTabWidget* Get(const Deps& deps) {
    internal::State& s = internal::state();
    // Stored before anything else, because the builders and refreshers read the record through
    // deps().
    s.deps = deps;
    if (!s.built) {
        s.built = true;
        // No update() follows the build, so a builder must fill its own controls, as
        // createTechniqueTab does.
        makeTabs();
    } else {
        update();
    }
    return s.ui.appTab;
}

const ParamsUI* UI() {
    return internal::state().built ? &internal::state().ui : nullptr;
}

}  // namespace ecran::param
