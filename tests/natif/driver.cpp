// Drives the real till program from a script, for the tests that run it as a
// process: linked only into the test build of the program. The script comes
// from $CAISSE_DRIVER, one step a line:
//   wait NAME        until a visible widget of that object name has the focus
//   visible NAME     until a visible widget of that object name exists
//   dialog TEXT      until an open dialog shows a label containing TEXT
//   label TEXT       until a visible label of any window contains TEXT
//   focus NAME       gives the focus to the visible widget of that object name
//   rows N           until the basket table shows N rows
//   select NAME TEXT chooses the item TEXT of the visible list box of that name
//   await PATH       until the file PATH exists (the test lets the script go on)
//   type TEXT        types TEXT (ASCII) into the focused widget
//   key KEY          presses the key on the focused widget (a Qt key name:
//                    Return, Escape, Tab, O, N, F5, F8, Ctrl+A...)
//   click NAME       clicks the visible, enabled button of that object name
//   shot PATH        saves a picture of the window
//   rss              prints "rss KB", the program's resident size
//   press KEY        presses any key by its Qt name (F5, Delete, Up...) on the focused widget
//   action TEXT      triggers the entry of the open pop-up menu whose text contains TEXT
//   tab TEXT         shows the tab of that title in the visible tab widget
//   screen PATH      saves a picture of the whole screen (dialogs and menus included);
//                    without a real screen (offscreen), of the window
// Each step is printed as "ok N" once done; a step that does not complete within
// 20 seconds (or $CAISSE_DRIVER_STEP_SECONDS) prints "failed N: STEP" and ends
// the program with exit code 3.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

struct Driver {
    std::vector<std::string> steps;
    size_t next = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::seconds limit{20};
};

QWidget* Visible(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible()) {
            return top;
        }
        for (QWidget* w : top->findChildren<QWidget*>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
    }
    return nullptr;
}

// A visible label of any window shows the text.
bool LabelShows(const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QLabel* l : top->findChildren<QLabel*>()) {
            if (l->isVisible() && l->text().contains(text)) {
                return true;
            }
        }
    }
    return false;
}

bool DialogShows(const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dlg = qobject_cast<QDialog*>(top);
        if (!dlg || !dlg->isVisible()) {
            continue;
        }
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            if (l->text().contains(text)) {
                return true;
            }
        }
    }
    return false;
}

QWidget* Target() {
    if (QWidget* w = QApplication::focusWidget()) {
        return w;
    }
    if (QWidget* w = QApplication::activeModalWidget()) {
        return w;
    }
    if (QWidget* w = QApplication::activeWindow()) {
        return w;
    }
    // Without a window manager (or offscreen) no window may be active: the
    // widget the main window would give the focus to, else the window.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !qobject_cast<QDialog*>(top)) {
            QWidget* inner = top->focusWidget();
            return inner != nullptr ? inner : top;
        }
    }
    return nullptr;
}

// The steps added after the first ones; gives true once the step is done.
bool RunMore(const std::string& verb, const QString& arg) {
    if (verb == "press") {
        QWidget* w = Target();
        const QKeySequence seq = QKeySequence::fromString(arg);
        if (!w || seq.isEmpty()) {
            return false;
        }
        const QKeyCombination k = seq[0];
        QTest::keyClick(w, k.key(), k.keyboardModifiers());
        return true;
    }
    if (verb == "action") {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return false;
        }
        for (QAction* a : menu->actions()) {
            if (a->isEnabled() && a->text().contains(arg)) {
                menu->hide();
                a->trigger();
                return true;
            }
        }
        return false;
    }
    if (verb == "tab") {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
                if (!tabs->isVisible()) {
                    continue;
                }
                for (int i = 0; i < tabs->count(); ++i) {
                    if (tabs->tabText(i).remove('&') == QString(arg).remove('&')) {
                        tabs->setCurrentIndex(i);
                        return true;
                    }
                }
            }
        }
        return false;
    }
    if (verb == "screen") {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
            return screen->grabWindow(0).save(arg);
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isWindow() && top->isVisible() && !qobject_cast<QDialog*>(top)) {
                return top->grab().save(arg);
            }
        }
        return false;
    }
    return false;
}

// Gives true once the step is done.
bool Run(const std::string& step) {
    const auto space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const QString arg = space == std::string::npos ? QString() : QString::fromStdString(step.substr(space + 1));
    if (verb == "wait") {
        QWidget* w = Visible(arg);
        return w && w->hasFocus();
    }
    if (verb == "visible") {
        return Visible(arg) != nullptr;
    }
    if (verb == "dialog") {
        return DialogShows(arg);
    }
    if (verb == "label") {
        return LabelShows(arg);
    }
    if (verb == "type") {
        QWidget* w = Target();
        if (!w) {
            return false;
        }
        QTest::keyClicks(w, arg);
        return true;
    }
    if (verb == "key") {
        QWidget* w = Target();
        const QKeySequence seq = QKeySequence::fromString(arg);
        if (!w || seq.isEmpty()) {
            return false;
        }
        QTest::keyClick(w, seq[0].key(), seq[0].keyboardModifiers());
        return true;
    }
    if (verb == "focus") {
        QWidget* w = Visible(arg);
        if (!w) {
            return false;
        }
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (verb == "rows") {
        auto* view = qobject_cast<QTableView*>(Visible(QStringLiteral("basketTable")));
        return view && view->model() && view->model()->rowCount() == arg.toInt();
    }
    if (verb == "select") {
        const qsizetype cut = arg.indexOf(' ');
        auto* box = qobject_cast<QComboBox*>(Visible(arg.left(cut)));
        const int index = box ? box->findText(arg.mid(cut + 1)) : -1;
        if (index < 0) {
            return false;
        }
        box->setCurrentIndex(index);
        return true;
    }
    if (verb == "await") {
        std::error_code ec;
        return std::filesystem::exists(arg.toStdString(), ec);
    }
    if (verb == "click") {
        auto* b = qobject_cast<QAbstractButton*>(Visible(arg));
        if (!b || !b->isEnabled()) {
            return false;
        }
        b->click();
        return true;
    }
    if (verb == "rss") {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmRSS:")) {
                std::printf("rss %s\n", line.substr(6).c_str());
                std::fflush(stdout);
                return true;
            }
        }
        return false;
    }
    if (verb == "shot") {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isWindow() && top->isVisible() && !qobject_cast<QDialog*>(top)) {
                return top->grab().save(arg);
            }
        }
        return false;
    }
    return RunMore(verb, arg);
}

void Tick(std::shared_ptr<Driver> d) {
    if (d->next >= d->steps.size()) {
        return;
    }
    const std::string& step = d->steps[d->next];
    if (Run(step)) {
        std::printf("ok %zu\n", d->next);
        std::fflush(stdout);
        ++d->next;
        d->started = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - d->started > d->limit) {
        std::printf("failed %zu: %s\n", d->next, step.c_str());
        std::fflush(stdout);
        std::_Exit(3);
    }
    QTimer::singleShot(20, qApp, [d] { Tick(d); });
}

void StartDriver() {
    const char* path = std::getenv("CAISSE_DRIVER");
    if (!path) {
        return;
    }
    auto d = std::make_shared<Driver>();
    if (const char* limit = std::getenv("CAISSE_DRIVER_STEP_SECONDS")) {
        d->limit = std::chrono::seconds(std::max(1, std::atoi(limit)));
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            d->steps.push_back(line);
        }
    }
    QTimer::singleShot(0, qApp, [d] { Tick(d); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
