#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLayout>

#include "../metier/sale_fixture.h"
#include "screens/infobar/infobar.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/window.h"
#include "screensupport/keys.h"
#include "screensupport/wait.h"
#include "shell/application/event.h"

namespace ecrans_test {

// Receives the events the screens send, as the state machine would, and keeps
// their kinds in order.
class EventRecorder {
public:
    EventRecorder() : ec(std::make_shared<application::EventChan>()) {
        task_ = std::thread([this] {
            while (auto e = ec->Recv()) {
                std::lock_guard lk(mu_);
                kinds_.push_back(e->Kind);
            }
        });
    }
    ~EventRecorder() {
        ec->Close();
        task_.join();
    }
    std::vector<std::string> Kinds() const {
        std::lock_guard lk(mu_);
        return kinds_;
    }

    std::shared_ptr<application::EventChan> ec;

private:
    mutable std::mutex mu_;
    std::vector<std::string> kinds_;
    std::thread task_;
};

// A point of sale with a logged-in user, client 5, a few products (the sale
// core's fixture), a shown main window that dialogs go on, and the events the
// screens send.
class ScreenTest : public metier_test::SaleTest {
protected:
    void SetUp() override {
        SaleTest::SetUp();
        // The status bar's own checks stay out of the tests' way: only its first
        // one runs, at once; the tests run the others themselves.
        infobar::SetCycleForTest(std::chrono::hours(1));
        ecran::style::Install(ecran::style::CustomTheme{});
        ecran::widgets::SetErrorTone([] {});
        window = Window();
        ecran::widgets::SetMainWindow(window);
        window->SetOnTypedKey(nullptr);
    }
    void TearDown() override {
        CloseDialogs();
        ecran::widgets::SetErrorTone(nullptr);
        SaleTest::TearDown();
    }

    // The one main window of the test program: the screens' parts are built
    // once and live as long as the process, like the window they go on.
    static ecran::widgets::Window* Window();

    // Shows content as the window's only content (the content shown before is
    // taken off, not destroyed), active.
    void Show(QWidget* content) {
        QLayout* layout = window->centralWidget()->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
            }
            delete item;
        }
        layout->addWidget(content);
        content->show();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(screensupport::WaitUntil([&] { return QApplication::activeWindow() == window; }));
    }

    template <class D>
    D* Shown() const {
        D* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<D*>(w); d != nullptr && d->isVisible() && !d->IsHidden()) {
                found = d;
            }
        }
        return found;
    }
    template <class D>
    D* WaitDialog() {
        D* found = nullptr;
        screensupport::WaitUntil([&] {
            found = Shown<D>();
            return found != nullptr;
        });
        return found;
    }
    // The messages of the error dialogs shown now, oldest first.
    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<ecran::widgets::MessageDialog*>(w);
            if (d != nullptr && d->isVisible() && !d->IsHidden()) {
                out.push_back(d->Message()->text().toStdString());
            }
        }
        return out;
    }
    static void CloseDialogs() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<ecran::widgets::KeyDialog*>(w)) {
                d->Hide();
            }
        }
        ecran::widgets::HideLoading();
        screensupport::ProcessEvents();
    }
    void Press(Qt::Key key) { screensupport::Press(key, Qt::NoModifier, window); }
    void Type(QWidget* target, const QString& text);

    ecran::widgets::Window* window = nullptr;
    EventRecorder events;
};

}  // namespace ecrans_test
