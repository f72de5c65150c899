#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "screens/style/theme.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/window.h"
#include "screensupport/keys.h"
#include "screensupport/wait.h"

namespace ecran::testing {

// A shown main window with two plain entries and a key handler that records
// the keys no widget took; error tones are counted instead of played.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        style::Install(style::CustomTheme{});
        widgets::SetErrorTone([this] { ++tones; });
        window = std::make_unique<widgets::Window>();
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        first = new QLineEdit;
        second = new QLineEdit;
        layout->addWidget(first);
        layout->addWidget(second);
        window->setCentralWidget(central);
        window->resize(800, 500);
        window->SetOnTypedKey([this](QKeyEvent* e) { windowKeys.push_back(e->key()); });
        widgets::SetMainWindow(window.get());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(screensupport::WaitUntil([&] { return QApplication::activeWindow() == window.get(); }));
        first->setFocus();
        ASSERT_TRUE(screensupport::WaitUntil([&] { return QApplication::focusWidget() == first; }));
    }

    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<widgets::KeyDialog*>(w)) {
                d->Hide();
            }
        }
        widgets::SetMainWindow(nullptr);
        window.reset();
        screensupport::ProcessEvents();
        widgets::SetErrorTone(nullptr);
    }

    // The newest shown dialog of the type, waiting for it to show and take the keyboard.
    template <class D>
    D* WaitDialog() {
        D* found = nullptr;
        screensupport::WaitUntil([&] {
            found = Shown<D>();
            return found != nullptr && QApplication::activeWindow() == found;
        });
        return found;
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

    int ShownCount() const {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<widgets::KeyDialog*>(w); d != nullptr && d->isVisible()) {
                ++n;
            }
        }
        return n;
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        screensupport::Press(key, mods, window.get());
    }

    std::unique_ptr<widgets::Window> window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    std::vector<int> windowKeys;
    std::atomic<int> tones{0};
};

}  // namespace ecran::testing

#include <string>

#include "support/chan.h"

namespace ecran::testing {

// The one channel every test of the binary makes the numeric pad with (the pad
// keeps the channel it was first made with for the whole process).
inline support::Chan<std::string>& PadChan() {
    static support::Chan<std::string> chan;
    return chan;
}

}  // namespace ecran::testing
