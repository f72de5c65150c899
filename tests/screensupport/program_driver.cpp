// Drives the real till program from a script, for the tests that run it as a
// process: linked only into the test builds of the program. The script comes
// from $CAISSE_DRIVER, one step a line. When $CAISSE_DRIVER names a folder, each
// start of the program takes the first script in it by name (renaming it to
// NAME.taken), so that a program that restarts itself runs the next script.
// Its lines go to the standard output, or, when $CAISSE_DRIVER_LOG names a file
// (a restarted program's standard output is the null device), to the end of
// that file, each after the program's id and a blank; a start is reported
// there as "start NAME" (or "start none"). The steps:
//   visible NAME     until a visible widget of that object name exists
//   hidden NAME      until no visible widget of that object name exists
//   wait NAME        until a visible widget of that object name has the focus
//   focused NAME     until the visible widget of that object name has the keyboard:
//                    the application's focus widget, in the active window
//   selected NAME T  until that entry's selected text is T (the rest of the line)
//   is NAME T        until that widget shows the text T (the rest of the line)
//   tabto NAME       presses Tab (one press a check) until that widget has the keyboard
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
//   shot PATH        saves a picture of the window (under X11, of the whole screen)
//   rss              prints "rss KB", the program's resident size
//   gate PATH        prints "gate PATH", then waits until that file exists
//   await PATH       until the file PATH exists (counted in the step's time)
//   label TEXT       until a visible label of any window contains TEXT
//   count NAME N     until exactly N visible widgets of that object name exist
//   select NAME TEXT chooses the item TEXT of the visible list box of that name
//   button TEXT      clicks the visible, enabled button showing TEXT
//   action TEXT      triggers the entry of the open pop-up menu whose text contains TEXT
//   menuhas TEXT     until the open pop-up menu has the entry TEXT
//   tab TEXT         clicks the tab of that title in a visible tab container
//                    (ampersands left out of the comparison)
//   folder PATH      picks PATH in the folder picker shown
//   screen PATH      saves a picture of the whole screen (dialogs and menus
//                    included); without a real screen (offscreen), of the window
//   send KIND        sends on a screen channel from a task of its own and goes
//                    on at once (KIND: notice, total, basket, pad); the send stays
//                    pending until its receiver takes it
//   sent             until every such send has been taken
//   size W H         until the main window's content is W by H pixels (as the
//                    window manager made it: full screen or not)
// Each step is printed as "ok N" once done; a step that does not complete within
// $CAISSE_DRIVER_TIMEOUT seconds (20 by default) prints "failed N: STEP" with the
// widget that has the focus (with $CAISSE_DRIVER_LOG, the paths of a picture of
// each window), and ends the program with exit code 3.
//
// With $CAISSE_DRIVER_STRICT set (runs under a real X server and a window
// manager), keys go only where a keyboard would send them: the focus widget of
// the active window, else the active window; with no active window a key step
// waits (and fails). Nothing activates a window in the window manager's place.
// With $CAISSE_DRIVER_REPORT set, each done step is followed by the line
//   at N window X Y W H frame X Y W H screen W H focus NAME active NAME
// with the main window's geometry, its frame's, the screen's available size, the
// focus widget and the active window (NAME: object name, else class, else "none").
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "data/network/http.h"
#include "screens/natif/channels.h"
#include "screens/widgets/sizablelabel.h"

namespace {

struct Driver {
    std::vector<std::string> steps;
    bool strict = false;  // keys only where a keyboard sends them
    bool report = false;  // an "at" line after each step
    size_t next = 0;
    bool announced = false;  // the current gate was printed
    std::chrono::seconds limit{20};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

void Print(const std::string& line) {
    const char* log = std::getenv("CAISSE_DRIVER_LOG");
    if (log == nullptr) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        return;
    }
    const std::string text = std::to_string(::getpid()) + " " + line + "\n";
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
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

QWidget* Target(bool strict) {
    // An open pop-up menu takes the keyboard.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup->focusWidget() ? popup->focusWidget() : popup;
    }
    if (QWidget* w = QApplication::focusWidget()) {
        return w;
    }
    if (strict) {
        return QApplication::activeWindow();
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
        if (top->isVisible() && !qobject_cast<QDialog*>(top) && !qobject_cast<QMenu*>(top)) {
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

std::atomic<int> pendingSends{0};

bool Send(const std::string& kind) {
    std::function<void()> send;
    if (kind == "notice") {
        send = [] { natif::messageChan().Send("Stock enregistré dépassé pour Envoi"); };
    } else if (kind == "total") {
        send = [] { natif::totalChan().Send(metier::ScreenSignal{}); };
    } else if (kind == "basket") {
        send = [] { natif::panierChan().Send(metier::ScreenSignal{}); };
    } else if (kind == "pad") {
        send = [] { natif::numPadChan().Send("5"); };
    } else {
        return false;
    }
    ++pendingSends;
    std::thread([send] {
        send();
        --pendingSends;
    }).detach();
    return true;
}

// Clicks the button unless a pop-up (a completer's list) is open elsewhere: a
// click would then only close the pop-up, as it does for a person, so the
// pop-up is closed first and the click comes at the next tick.
bool ClickButton(QAbstractButton* b) {
    if (b == nullptr || !b->isEnabled()) {
        return false;
    }
    if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && !popup->isAncestorOf(b)) {
        popup->close();
        return false;
    }
    b->click();
    return true;
}

// The steps added after the first ones; gives true once the step is done.
bool RunMore(const std::string& verb, const QString& arg) {
    const auto split = arg.indexOf(QLatin1Char(' '));
    const QString name = arg.left(split);
    const QString rest = split < 0 ? QString() : arg.mid(split + 1);
    if (verb == "await") {
        std::error_code ec;
        return std::filesystem::exists(arg.toStdString(), ec);
    }
    if (verb == "label") {
        return LabelShows(arg);
    }
    if (verb == "count") {
        return AllVisible(name).size() == static_cast<size_t>(rest.toInt());
    }
    if (verb == "select") {
        auto* box = qobject_cast<QComboBox*>(Visible(name));
        const int index = box ? box->findText(rest) : -1;
        if (index < 0) {
            return false;
        }
        box->setCurrentIndex(index);
        return true;
    }
    if (verb == "button") {
        for (QAbstractButton* b : VisibleOfType<QAbstractButton>()) {
            if (b->text() == arg && b->isEnabled()) {
                return ClickButton(b);
            }
        }
        return false;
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
    if (verb == "menuhas") {
        for (QMenu* m : VisibleOfType<QMenu>()) {
            for (QAction* a : m->actions()) {
                if (a->text() == arg && a->isEnabled()) {
                    return true;
                }
            }
        }
        return false;
    }
    if (verb == "tab") {
        for (QTabWidget* tabs : VisibleOfType<QTabWidget>()) {
            QTabBar* bar = tabs->tabBar();
            for (int i = 0; i < bar->count(); ++i) {
                // A title shows "&&" as one ampersand and a single one marks the shortcut.
                if (bar->tabText(i).remove(QLatin1Char('&')) == QString(arg).remove(QLatin1Char('&'))) {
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
    if (verb == "send") {
        return Send(arg.toStdString());
    }
    if (verb == "sent") {
        return pendingSends.load() == 0;
    }
    if (verb == "size") {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMainWindow*>(top) && top->isVisible()) {
                return top->size() == QSize(name.toInt(), rest.toInt());
            }
        }
        return false;
    }
    return false;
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
    if (verb == "focused") {
        QWidget* w = Visible(arg);
        return w && QApplication::focusWidget() == w && QApplication::activeWindow() == w->window();
    }
    if (verb == "tabto") {
        QWidget* w = Visible(arg);
        if (w && QApplication::focusWidget() == w && QApplication::activeWindow() == w->window()) {
            return true;
        }
        if (QWidget* target = Target(d.strict)) {
            QTest::keyClick(target, Qt::Key_Tab);
        }
        return false;
    }
    if (verb == "selected" || verb == "is") {
        const qsizetype cut = arg.indexOf(QLatin1Char(' '));
        QWidget* w = Visible(cut < 0 ? arg : arg.left(cut));
        const QString want = cut < 0 ? QString() : arg.mid(cut + 1);
        if (verb == "is") {
            return w && QString::fromStdString(TextOf(w)) == want;
        }
        auto* e = qobject_cast<QLineEdit*>(w);
        return e && e->selectedText() == want;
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
        if (!d.strict) {
            w->activateWindow();  // a window manager's part
        }
        w->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (verb == "rows") {
        QAbstractItemModel* m = Basket();
        return m && m->rowCount() == arg.toInt();
    }
    if (verb == "type" || verb == "key") {
        QWidget* w = Target(d.strict);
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
        return ClickButton(qobject_cast<QAbstractButton*>(Visible(arg)));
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
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            // The screen as a person sees it: frames, dialogs and all.
            QScreen* screen = QGuiApplication::primaryScreen();
            return screen && screen->grabWindow(0).save(arg);
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isWindow() && top->isVisible() && !qobject_cast<QDialog*>(top)) {
                return top->grab().save(arg);
            }
        }
        return false;
    }
    return RunMore(verb, arg);
}

// Saves a picture of each visible window beside the driver's log, for a person
// to look at after a failed step; their paths, after a blank each.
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

std::string NameOf(QWidget* w) {
    if (!w) {
        return "none";
    }
    if (!w->objectName().isEmpty()) {
        return w->objectName().toStdString();
    }
    return w->metaObject()->className();
}

std::string Rect(const QRect& r) {
    return std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
           std::to_string(r.height());
}

// The main window's place and the keyboard's, after a step.
void Report(size_t step) {
    QWidget* main = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top)) {
            main = top;
        }
    }
    QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    const QSize avail = screen ? screen->availableGeometry().size() : QSize();
    Print("at " + std::to_string(step) + " window " + (main ? Rect(main->geometry()) : "none") + " frame " +
          (main ? Rect(main->frameGeometry()) : "none") + " screen " + std::to_string(avail.width()) + " " +
          std::to_string(avail.height()) + " focus " + NameOf(QApplication::focusWidget()) + " active " +
          NameOf(QApplication::activeWindow()));
}

void Tick(std::shared_ptr<Driver> d) {
    if (d->next >= d->steps.size()) {
        return;
    }
    if (!d->strict) {
        Activate();
    }
    const std::string& step = d->steps[d->next];
    if (Run(*d, step)) {
        if (d->report) {
            Report(d->next);
        }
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
              windows + ")" + Pictures());
        std::_Exit(3);
    }
    QTimer::singleShot(20, qApp, [d] { Tick(d); });
}

// The script of this start: the file named, or the first of the folder named,
// taken so that the next start takes the next one. Empty when there is none.
std::filesystem::path TakeScript(const char* named) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(named, ec)) {
        return named;
    }
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(named, ec)) {
        if (e.path().extension() != ".taken") {
            scripts.push_back(e.path());
        }
    }
    if (scripts.empty()) {
        Print("start none");
        return {};
    }
    std::sort(scripts.begin(), scripts.end());
    const fs::path taken = scripts.front().string() + ".taken";
    fs::rename(scripts.front(), taken, ec);
    Print("start " + scripts.front().filename().string());
    return taken;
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
    const std::filesystem::path script = TakeScript(path);
    if (script.empty()) {
        return;
    }
    auto d = std::make_shared<Driver>();
    d->strict = std::getenv("CAISSE_DRIVER_STRICT") != nullptr;
    d->report = std::getenv("CAISSE_DRIVER_REPORT") != nullptr;
    if (const char* t = std::getenv("CAISSE_DRIVER_TIMEOUT")) {
        d->limit = std::chrono::seconds(std::max(1, std::atoi(t)));
    }
    std::ifstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            d->steps.push_back(line);
        }
    }
    QTimer::singleShot(0, qApp, [d] { Tick(d); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
