// Drives the real till program from a script, for the tests that run it as a
// process: linked only into the test builds of the program. The script comes
// from $CAISSE_DRIVER, one step a line:
//   visible NAME     until a visible widget of that object name exists
//   hidden NAME      until no visible widget of that object name exists
//   wait NAME        until a visible widget of that object name has the focus
//   dialog TEXT      until an open dialog shows a label containing TEXT (or one
//                    of the texts separated by " || ")
//   focus NAME       gives the focus to the visible widget of that object name
//   rows N           until the basket table shows N rows
//   type TEXT        types TEXT (ASCII) into the focused widget
//   key KEY          presses the key (a Qt key name: F6, Delete, Up, Return, O...)
//   click NAME       clicks the visible, enabled button of that object name
//   press NAME       clicks with the mouse in the middle of that visible widget
//   menu TEXT        clicks the entry of that text in the open pop-up menu
//   text NAME        prints "text NAME " and the text the widget shows
//   dump             prints "dump " and the basket table's rows and the totals
//   shot PATH        saves a picture of the window
//   rss              prints "rss KB", the program's resident size
//   gate PATH        prints "gate PATH", then waits until that file exists
// Each step is printed as "ok N" once done; a step that does not complete within
// $CAISSE_DRIVER_TIMEOUT seconds (20 by default) prints "failed N: STEP" with the
// widget that has the focus, and ends the program with exit code 3.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "data/network/http.h"
#include "screens/widgets/sizablelabel.h"

namespace {

struct Driver {
    std::vector<std::string> steps;
    size_t next = 0;
    bool announced = false;  // the current gate was printed
    std::chrono::seconds limit{20};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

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

QAbstractItemModel* Basket() {
    auto* view = qobject_cast<QTableView*>(Visible(QStringLiteral("basketTable")));
    return view ? view->model() : nullptr;
}

// What a widget shows as text, for the labels, entries, buttons and lists.
std::string TextOf(QWidget* w) {
    if (!w) {
        return "?";
    }
    if (auto* l = dynamic_cast<ecran::widgets::SizableLabel*>(w)) {
        return l->Text.toStdString();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text().toStdString();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text().toStdString();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text().toStdString();
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return c->currentText().toStdString();
    }
    return "?";
}

// The rows, cells joined by "|", rows by ";", then the three totals.
std::string Dump() {
    std::string out;
    QAbstractItemModel* m = Basket();
    for (int r = 0; m && r < m->rowCount(); ++r) {
        for (int c = 0; c < m->columnCount(); ++c) {
            out += m->data(m->index(r, c)).toString().toStdString();
            out += c + 1 < m->columnCount() ? "|" : ";";
        }
    }
    out += " totals " + TextOf(Visible(QStringLiteral("totalParticipation"))) + "|" +
           TextOf(Visible(QStringLiteral("totalRealPrice"))) + "|" +
           TextOf(Visible(QStringLiteral("totalArticleCount")));
    return out;
}

std::string Rss() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return line.substr(6);
        }
    }
    return {};
}

// Gives true once the step is done.
bool Run(Driver& d, const std::string& step) {
    const auto space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const QString arg = space == std::string::npos ? QString() : QString::fromStdString(step.substr(space + 1));
    if (verb == "visible") {
        return Visible(arg) != nullptr;
    }
    if (verb == "hidden") {
        return Visible(arg) == nullptr;
    }
    if (verb == "wait") {
        QWidget* w = Visible(arg);
        // With no window active (offscreen, no window manager), the widget that
        // would get the focus when its window is activated.
        return w && (w->hasFocus() || (!QApplication::activeWindow() && w->window()->focusWidget() == w));
    }
    if (verb == "dialog") {
        for (const QString& text : arg.split(QStringLiteral(" || "))) {
            if (DialogShows(text)) {
                return true;
            }
        }
        return false;
    }
    if (verb == "focus") {
        QWidget* w = Visible(arg);
        if (!w) {
            return false;
        }
        w->setFocus();
        return true;
    }
    if (verb == "rows") {
        QAbstractItemModel* m = Basket();
        return m && m->rowCount() == arg.toInt();
    }
    if (verb == "type" || verb == "key") {
        QWidget* w = Target();
        if (!w) {
            return false;
        }
        if (verb == "type") {
            QTest::keyClicks(w, arg);
        } else {
            const QKeySequence seq = QKeySequence::fromString(arg);
            QTest::keyClick(w, static_cast<Qt::Key>(seq[0].key()), seq[0].keyboardModifiers());
        }
        return true;
    }
    if (verb == "click") {
        auto* b = qobject_cast<QAbstractButton*>(Visible(arg));
        if (!b || !b->isEnabled()) {
            return false;
        }
        b->click();
        return true;
    }
    if (verb == "press") {
        QWidget* w = Visible(arg);
        if (!w || !w->isEnabled()) {
            return false;
        }
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        return true;
    }
    if (verb == "menu") {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(top);
            if (!m || !m->isVisible()) {
                continue;
            }
            for (QAction* a : m->actions()) {
                if (a->text() == arg && a->isEnabled()) {
                    QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, m->actionGeometry(a).center());
                    return true;
                }
            }
        }
        return false;
    }
    if (verb == "text") {
        QWidget* w = Visible(arg);
        if (!w) {
            return false;
        }
        Print("text " + arg.toStdString() + " " + TextOf(w));
        return true;
    }
    if (verb == "dump") {
        Print("dump " + Dump());
        return true;
    }
    if (verb == "rss") {
        const std::string kb = Rss();
        if (kb.empty()) {
            return false;
        }
        Print("rss " + kb);
        return true;
    }
    if (verb == "gate") {
        if (!d.announced) {
            Print(step);
            d.announced = true;
        }
        std::error_code ec;
        if (!std::filesystem::exists(arg.toStdString(), ec)) {
            d.started = std::chrono::steady_clock::now();  // a gate waits for the test, not for the program
            return false;
        }
        return true;
    }
    if (verb == "shot") {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isWindow() && top->isVisible() && !qobject_cast<QDialog*>(top)) {
                return top->grab().save(arg);
            }
        }
        return false;
    }
    return false;
}

// Without a window manager (offscreen) nothing gives a window back the
// activation when a dialog closes: do what a window manager would do, activate
// the modal dialog on top, else the main window.
void Activate() {
    if (QApplication::activeWindow() != nullptr) {
        return;
    }
    QWidget* target = QApplication::activeModalWidget();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!target && top->isVisible() && top->isWindow() && !qobject_cast<QDialog*>(top) &&
            !(top->windowFlags() & Qt::Popup) && top->windowType() != Qt::ToolTip) {
            target = top;
        }
    }
    if (target) {
        target->activateWindow();
    }
}

void Tick(std::shared_ptr<Driver> d) {
    if (d->next >= d->steps.size()) {
        return;
    }
    Activate();
    const std::string& step = d->steps[d->next];
    if (Run(*d, step)) {
        Print("ok " + std::to_string(d->next));
        ++d->next;
        d->announced = false;
        d->started = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - d->started > d->limit) {
        const auto name = [](QWidget* w) {
            return w ? w->objectName().toStdString() + " " + w->metaObject()->className() : std::string("nothing");
        };
        QWidget* active = QApplication::activeWindow();
        std::string windows;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                windows += "; window " + name(top) + (top->isModal() ? " (modal)" : "");
                if (qobject_cast<QDialog*>(top)) {
                    for (QLabel* l : top->findChildren<QLabel*>()) {
                        if (!l->text().isEmpty()) {
                            windows += " [" + l->text().simplified().toStdString() + "]";
                        }
                    }
                }
            }
        }
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->isVisible() || w->modality() != Qt::NonModal) {
                windows += "; qwindow " + w->objectName().toStdString() + " " + w->metaObject()->className() +
                           (w->isVisible() ? " visible" : " hidden") + " modality " + std::to_string(w->modality());
            }
        }
        if (QWindow* m = QGuiApplication::modalWindow()) {
            windows += "; modal window " + m->objectName().toStdString();
        }
        Print("failed " + std::to_string(d->next) + ": " + step + " (focus on " + name(QApplication::focusWidget()) +
              ", active window " + name(active) + ", its focus on " + name(active ? active->focusWidget() : nullptr) +
              windows + ")");
        std::_Exit(3);
    }
    QTimer::singleShot(20, qApp, [d] { Tick(d); });
}

void StartDriver() {
    // A test serving https on loopback has the program trust its certificate.
    if (const char* ca = std::getenv("CAISSE_TEST_CA_FILE")) {
        network::SetCAFileForTest(ca);
    }
    const char* path = std::getenv("CAISSE_DRIVER");
    if (!path) {
        return;
    }
    auto d = std::make_shared<Driver>();
    if (const char* t = std::getenv("CAISSE_DRIVER_TIMEOUT")) {
        d->limit = std::chrono::seconds(std::max(1, std::atoi(t)));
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
