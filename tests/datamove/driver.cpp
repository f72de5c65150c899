// Drives the real till program from scripts that survive a restart: linked only
// into the test build of the program. $CAISSE_DRIVER names a folder of scripts;
// each start of the program takes the first one by name (renaming it to
// NAME.taken), so a restarted program runs the next script. Progress goes to
// the file $CAISSE_DRIVER_LOG (a restarted program's standard output is the null
// device), one line each: "PID start NAME", "PID ok N", "PID failed N: STEP".
//
// Steps, one a line:
//   visible NAME       until a visible widget of that object name exists
//   wait NAME          until a visible widget of that object name has the focus
//   count NAME N       until exactly N visible widgets of that object name exist
//   text NAME TEXT     until the visible label of that object name shows TEXT
//   dialog TEXT        until an open dialog shows a label containing TEXT
//   type TEXT          types TEXT into the focused widget
//   key KEY            presses Return, Escape, O or N on the focused widget
//   click NAME         clicks the visible, enabled button of that object name
//   press TEXT         clicks the visible, enabled button showing TEXT
//   menu TEXT          clicks the entry TEXT of the pop-up menu shown
//   menuhas TEXT       until the pop-up menu shown has the entry TEXT
//   tab TEXT           clicks the tab TEXT of a visible tab container
//   folder PATH        picks PATH in the folder picker shown
// A step that does not complete within 30 seconds is reported as failed and
// ends the program with exit code 3.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

namespace fs = std::filesystem;

struct Driver {
    std::vector<std::string> steps;
    size_t next = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

void Report(const std::string& text) {
    const char* path = std::getenv("CAISSE_DRIVER_LOG");
    if (path == nullptr) {
        return;
    }
    const std::string line = std::to_string(::getpid()) + " " + text + "\n";
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::vector<QWidget*> AllVisible(const QString& name) {
    std::vector<QWidget*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible()) {
            out.push_back(top);
        }
        for (QWidget* w : top->findChildren<QWidget*>(name)) {
            if (w->isVisible()) {
                out.push_back(w);
            }
        }
    }
    return out;
}

QWidget* Visible(const QString& name) {
    auto all = AllVisible(name);
    return all.empty() ? nullptr : all.front();
}

template <class W>
std::vector<W*> VisibleOfType() {
    std::vector<W*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        if (auto* w = qobject_cast<W*>(top)) {
            out.push_back(w);
        }
        for (W* w : top->findChildren<W*>()) {
            if (w->isVisible()) {
                out.push_back(w);
            }
        }
    }
    return out;
}

bool DialogShows(const QString& text) {
    for (QDialog* dlg : VisibleOfType<QDialog>()) {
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
    // Offscreen, no window may be active: the widget the main window would give
    // the focus to, else the window.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !qobject_cast<QDialog*>(top) && !qobject_cast<QMenu*>(top)) {
            QWidget* inner = top->focusWidget();
            return inner != nullptr ? inner : top;
        }
    }
    return nullptr;
}

bool ClickButton(QAbstractButton* b) {
    if (b == nullptr || !b->isEnabled()) {
        return false;
    }
    // An open pop-up (a completer's list) would take the click to close itself,
    // as it does for a person: close it first, then click at the next tick.
    if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && !popup->isAncestorOf(b)) {
        popup->close();
        return false;
    }
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    return true;
}

QAction* MenuEntry(const QString& text, QMenu** shown) {
    for (QMenu* m : VisibleOfType<QMenu>()) {
        for (QAction* a : m->actions()) {
            if (a->text() == text && a->isEnabled()) {
                *shown = m;
                return a;
            }
        }
    }
    return nullptr;
}

// Gives true once the step is done.
bool Run(const std::string& step) {
    const auto space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const QString arg = space == std::string::npos ? QString() : QString::fromStdString(step.substr(space + 1));
    const auto split = arg.indexOf(QLatin1Char(' '));
    const QString name = arg.left(split);
    const QString rest = split < 0 ? QString() : arg.mid(split + 1);
    if (verb == "visible") {
        return Visible(arg) != nullptr;
    }
    if (verb == "wait") {
        QWidget* w = Visible(arg);
        return w && w->hasFocus();
    }
    if (verb == "count") {
        return AllVisible(name).size() == static_cast<size_t>(rest.toInt());
    }
    if (verb == "text") {
        auto* l = qobject_cast<QLabel*>(Visible(name));
        return l && l->text() == rest;
    }
    if (verb == "dialog") {
        return DialogShows(arg);
    }
    if (verb == "type" || verb == "key") {
        QWidget* w = Target();
        if (!w) {
            return false;
        }
        if (verb == "type") {
            QTest::keyClicks(w, arg);
            return true;
        }
        const Qt::Key key = arg == "Return"   ? Qt::Key_Return
                            : arg == "Escape" ? Qt::Key_Escape
                            : arg == "O"      ? Qt::Key_O
                                              : Qt::Key_N;
        QTest::keyClick(w, key);
        return true;
    }
    if (verb == "click") {
        return ClickButton(qobject_cast<QAbstractButton*>(Visible(arg)));
    }
    if (verb == "press") {
        for (QAbstractButton* b : VisibleOfType<QAbstractButton>()) {
            if (b->text() == arg && b->isEnabled()) {
                return ClickButton(b);
            }
        }
        return false;
    }
    if (verb == "menu" || verb == "menuhas") {
        QMenu* m = nullptr;
        QAction* a = MenuEntry(arg, &m);
        if (a == nullptr) {
            return false;
        }
        if (verb == "menu") {
            QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
        }
        return true;
    }
    if (verb == "tab") {
        for (QTabWidget* tabs : VisibleOfType<QTabWidget>()) {
            QTabBar* bar = tabs->tabBar();
            for (int i = 0; i < bar->count(); ++i) {
                // A tab title shows "&&" as one ampersand.
                if (bar->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&")) == arg) {
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                    return tabs->currentIndex() == i;
                }
            }
        }
        return false;
    }
    if (verb == "folder") {
        // The toolkit's own picker, answered as its accept does: the folder is
        // selected, then the picker closes. (Typing into it races with its
        // list, which loads the folders on a task of its own.)
        for (QFileDialog* dlg : VisibleOfType<QFileDialog>()) {
            emit dlg->fileSelected(arg);
            dlg->QDialog::accept();
            return true;
        }
        return false;
    }
    return false;
}

// Saves a picture of each visible window beside the log, for a person to look
// at after a failed step; their paths, after a blank each.
std::string Pictures() {
    const char* log = std::getenv("CAISSE_DRIVER_LOG");
    std::string out;
    int n = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (log != nullptr && top->isVisible()) {
            const std::string path = std::string(log) + "." + std::to_string(++n) + ".png";
            if (top->grab().save(QString::fromStdString(path))) {
                out += " " + path;
            }
        }
    }
    return out;
}

void Tick(std::shared_ptr<Driver> d) {
    if (d->next >= d->steps.size()) {
        return;
    }
    const std::string& step = d->steps[d->next];
    if (Run(step)) {
        Report("ok " + std::to_string(d->next));
        ++d->next;
        d->started = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - d->started > std::chrono::seconds(30)) {
        Report("failed " + std::to_string(d->next) + ": " + step + Pictures());
        std::_Exit(3);
    }
    QTimer::singleShot(20, qApp, [d] { Tick(d); });
}

// Takes the first script of the folder, so that the next start takes the next one.
void StartDriver() {
    const char* dir = std::getenv("CAISSE_DRIVER");
    if (!dir) {
        return;
    }
    std::vector<fs::path> scripts;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() != ".taken") {
            scripts.push_back(e.path());
        }
    }
    if (scripts.empty()) {
        Report("start none");
        return;
    }
    std::sort(scripts.begin(), scripts.end());
    const fs::path script = scripts.front();
    fs::rename(script, fs::path(script.string() + ".taken"), ec);
    auto d = std::make_shared<Driver>();
    std::ifstream in(script.string() + ".taken");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            d->steps.push_back(line);
        }
    }
    Report("start " + script.filename().string());
    QTimer::singleShot(0, qApp, [d] { Tick(d); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
