/*
 * Gives the payment screen's tests one main window, one recorded event channel and the means to
 * find or hide dialogs. The window and the channel are made on first use and kept for the whole
 * program, so the tests share them. A background thread empties the channel into a list under a
 * lock, and the tests read or clear that list from their own thread. Dialogs are found by going
 * through the top-level windows, with no list to keep up to date.
 */
#include "fixture.h"

#include <mutex>
#include <thread>

#include <QApplication>
#include <QLabel>

#include "screens/style/theme.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/window.h"
#include "screensupport/wait.h"

namespace ticket_test {

namespace {

// Guards kinds, which the reader thread fills while the test thread copies or clears it.
std::mutex eventsLock;
std::vector<std::string> kinds;

}  // namespace

ecran::widgets::Window* MainWindow() {
    static ecran::widgets::Window* window = [] {
        ecran::style::Install(ecran::style::CustomTheme{});
        // An empty function in place of the error sound, so refused input makes no noise.
        ecran::widgets::SetErrorTone([] {});
        auto* w = new ecran::widgets::Window();
        w->resize(900, 700);
        ecran::widgets::SetMainWindow(w);
        return w;
    }();
    return window;
}

bool ActivateMainWindow() {
    ecran::widgets::Window* window = MainWindow();
    window->show();
    window->activateWindow();
    return screensupport::WaitUntil([window] { return QApplication::activeWindow() == window; });
}

std::shared_ptr<application::EventChan> Events() {
    static auto chan = [] {
        auto c = std::make_shared<application::EventChan>();
        // The thread holds its own share of the channel and is detached; it runs until Recv()
        // gives nothing. An event is therefore recorded slightly after it is sent, and a test
        // expecting one has to wait for it.
        std::thread([c] {
            while (auto e = c->Recv()) {
                std::lock_guard lk(eventsLock);
                kinds.push_back(e->Kind);
            }
        }).detach();
        return c;
    }();
    return chan;
}

std::vector<std::string> EventKinds() {
    std::lock_guard lk(eventsLock);
    return kinds;
}

void ClearEvents() {
    std::lock_guard lk(eventsLock);
    kinds.clear();
}

bool DialogShown(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = dynamic_cast<ecran::widgets::KeyDialog*>(w);
        if (!d || !d->isVisible()) {
            continue;
        }
        for (QLabel* l : d->findChildren<QLabel*>()) {
            if (l->text().contains(text)) {
                return true;
            }
        }
    }
    return false;
}

ecran::widgets::KeyDialog* WaitDialog(const QString& text) {
    ecran::widgets::KeyDialog* found = nullptr;
    // WaitUntil's result is not needed: found stays null if the deadline passes.
    screensupport::WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<ecran::widgets::KeyDialog*>(w);
            if (!d || !d->isVisible()) {
                continue;
            }
            for (QLabel* l : d->findChildren<QLabel*>()) {
                if (l->text().contains(text)) {
                    found = d;
                    return true;
                }
            }
        }
        return false;
    });
    return found;
}

void HideDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = dynamic_cast<ecran::widgets::KeyDialog*>(w); d && !d->IsHidden()) {
            d->Hide();
        }
    }
    // Lets what the closing queued run now, not in the next test.
    screensupport::ProcessEvents();
}

}  // namespace ticket_test
