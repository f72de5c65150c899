#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <QColor>

#include "core/cfg/preferences.h"
#include "core/metier/records.h"
#include "core/metier/session.h"
#include "screens/infobar/version.h"
#include "shell/application/event.h"
#include "shell/application/printer_service.h"

class QWidget;
class QLabel;
class QFrame;
class QToolButton;

namespace ecran::widgets {
class HoverableLabel;
}

// The status bar across the top of the login, client and basket screens.
namespace infobar {

inline const QColor green{8, 203, 0, 180};
inline const QColor red{220, 20, 60, 180};
inline const QColor greenish{203, 243, 187, 100};
inline const QColor redish{247, 202, 201, 100};
inline const QColor blueish{209, 206, 255, 100};
inline const QColor grey{128, 128, 128};

// The background of a run mode: "test", "dev", anything else ("prod").
QColor ModeColor(const std::string& mode);
// The user's initials: first character of Nom then of Prenom, or empty when
// either is empty.
std::string Initials(const metier::User& user);

// The bar's widgets (one bar per process).
struct InfobarUI {
    QLabel* pingDot = nullptr;
    ecran::widgets::HoverableLabel* hoverablePingDot = nullptr;  // draws the dot, owns its tooltip
    QLabel* hoteLabel = nullptr;
    QLabel* hoteValue = nullptr;
    QLabel* pdvValue = nullptr;
    QLabel* caisseValue = nullptr;
    QLabel* dateLabel = nullptr;
    QLabel* versionValue = nullptr;
    QToolButton* menuButton = nullptr;
    QFrame* barContainer = nullptr;  // the whole bar, its background the run mode
    QColor dotColor = grey;
    std::string mode;          // the run mode the background was last coloured for
    int backgroundPaints = 0;  // how many times the background was coloured
};

struct Deps {
    std::shared_ptr<Version> version;
    std::shared_ptr<application::EventChan> ec;
    QWidget* win = nullptr;
    metier::Session* session = nullptr;
    std::shared_ptr<cfg::Preferences> prefs;
    std::shared_ptr<application::PrinterService> printer;
};

// The bar: built on the first call (its status task starts then), refreshed on
// every call. GUI thread only.
QWidget* Get(const Deps& deps);
// The bar's widgets, for the screens and the tests; null before the first Get.
const InfobarUI* UI();

// How long the status task waits between cycles (10 s; tests shorten it before
// the first Get).
void SetCycleForTest(std::chrono::milliseconds period);

// One cycle of the status task, on the calling task: the connection check, the
// latest version, then the dot and tooltip on the GUI thread.
void StatusCycle();

}  // namespace infobar
