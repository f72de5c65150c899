#include <algorithm>
#include <functional>
#include <thread>

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include "core/beep/beep.h"
#include "fixture.h"
#include "screens/widgets/gui.h"
#include "support/gofmt.h"

namespace ecran::testing {
namespace {

using screensupport::WaitUntil;
using widgets::ConfirmDialog;
using widgets::MessageDialog;

using DialogTest = WindowTest;

TEST_F(DialogTest, ErrorDialogUpperCasesOwnsTheKeysAndGivesThemBack) {
    widgets::ShowError(support::Errorf("échec de l'envoi : %s", "timeout"));
    MessageDialog* dialog = WaitDialog<MessageDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Message()->text(), "Échec de l'envoi : timeout");
    EXPECT_EQ(dialog->windowTitle(), "Erreur");
    EXPECT_EQ(dialog->Button()->text(), "OK (O)");
    EXPECT_EQ(tones, 1);
    EXPECT_EQ(widgets::Focused(window.get()), nullptr);

    // Keys other than O and Escape do nothing, not even Enter or Space.
    for (Qt::Key key : {Qt::Key_N, Qt::Key_Return, Qt::Key_Space, Qt::Key_A, Qt::Key_F5}) {
        Press(key);
    }
    screensupport::ProcessEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(windowKeys.empty());

    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return Shown<MessageDialog>() == nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == first; }));
    Press(Qt::Key_F5);
    EXPECT_EQ(windowKeys, std::vector<int>{Qt::Key_F5});
}

TEST_F(DialogTest, InformationDialogClosesByEscapeOByItsButtonAlike) {
    for (int road = 0; road < 3; ++road) {
        SCOPED_TRACE(road);
        std::vector<std::string> steps;
        second->setFocus();
        widgets::ShowInfoWithCallback("Titre", "message", [&] {
            steps.push_back(QApplication::focusWidget() == second || window->focusWidget() == second ? "focus back"
                                                                                                     : "no focus");
            // The after-callback runs last and may move the focus.
            first->setFocus();
        });
        MessageDialog* dialog = WaitDialog<MessageDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Titre");
        EXPECT_EQ(dialog->Button()->text(), "OK (O)");
        if (road == 0) {
            Press(Qt::Key_Escape);
        } else if (road == 1) {
            Press(Qt::Key_O);
        } else {
            QTest::mouseClick(dialog->Button(), Qt::LeftButton);
        }
        ASSERT_TRUE(WaitUntil([&] { return !steps.empty(); }));
        EXPECT_EQ(steps, std::vector<std::string>{"focus back"});
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == first; }));
        Press(Qt::Key_F6);
        EXPECT_EQ(windowKeys, std::vector<int>{Qt::Key_F6});
        windowKeys.clear();
    }
    EXPECT_EQ(tones, 0);
}

TEST_F(DialogTest, EmptyErrorTextStaysEmpty) {
    widgets::ShowErrorWithCallback(support::Error::New(""), nullptr);
    MessageDialog* dialog = WaitDialog<MessageDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Message()->text(), "");
}

TEST_F(DialogTest, QuestionButtonsAndKeys) {
    EXPECT_EQ(tones, 0);
    struct Case {
        const char* name;
        Qt::Key key;  // 0: a button
        bool confirmButton;
        bool want;
    };
    const Case cases[] = {
        {"O", Qt::Key_O, false, true},
        {"N", Qt::Key_N, false, false},
        {"Escape", Qt::Key_Escape, false, false},
        {"confirm button", Qt::Key(0), true, true},
        {"dismiss button", Qt::Key(0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> answers;
        bool handlerBackAtAnswer = false;
        bool focusBackAtAnswer = false;
        widgets::ShowConfirm("Quitter", "Êtes-vous sûr ?", "Non", "Oui", [&](bool yes) {
            answers.push_back(yes);
            handlerBackAtAnswer = true;
            windowKeys.clear();
            QKeyEvent probe(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
            window->TypedKey(&probe);
            handlerBackAtAnswer = !windowKeys.empty();
            focusBackAtAnswer = window->focusWidget() == first;
        });
        ConfirmDialog* dialog = WaitDialog<ConfirmDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->DismissButton()->text(), "Non (N)");
        EXPECT_EQ(dialog->ConfirmButton()->text(), "Oui (O)");
        EXPECT_EQ(dialog->Message()->text(), "Êtes-vous sûr ?");
        Press(Qt::Key_A);
        Press(Qt::Key_Return);
        screensupport::ProcessEvents();
        EXPECT_TRUE(answers.empty());
        if (c.key != 0) {
            Press(c.key);
        } else {
            QTest::mouseClick(c.confirmButton ? dialog->ConfirmButton() : dialog->DismissButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(WaitUntil([&] { return Shown<ConfirmDialog>() == nullptr; }));
        screensupport::ProcessEvents();
        // Exactly one answer, although the hiding after a key reports a no.
        EXPECT_EQ(answers, std::vector<bool>{c.want});
        EXPECT_TRUE(handlerBackAtAnswer);
        // After a key the callback runs before the dialog hides and the focus comes
        // back; after a button, the focus is back first.
        EXPECT_EQ(focusBackAtAnswer, c.key == 0);
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == first; }));
        windowKeys.clear();
    }
    EXPECT_EQ(tones, 0);
}

TEST_F(DialogTest, OPressedTwiceGivesOneYesAndTheSecondReachesTheEarlierHandler) {
    std::vector<bool> answers;
    widgets::ShowConfirm("Question", "Encore ?", "Non", "Oui", [&](bool yes) { answers.push_back(yes); });
    ConfirmDialog* dialog = WaitDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    // Both presses reach the dialog before anything else runs.
    QTest::keyClick(dialog, Qt::Key_O);
    QTest::keyClick(window.get(), Qt::Key_O);
    screensupport::ProcessEvents();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(windowKeys, std::vector<int>{Qt::Key_O});
}

TEST_F(DialogTest, CallbackOpeningANewDialogHandsItTheEarlierHandler) {
    widgets::ShowConfirm("Question", "Suite ?", "Non", "Oui", [&](bool) { widgets::ShowInfo("Info", "suite"); });
    ASSERT_NE(WaitDialog<ConfirmDialog>(), nullptr);
    Press(Qt::Key_N);
    MessageDialog* info = WaitDialog<MessageDialog>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Shown<ConfirmDialog>(), nullptr);
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0; }));
    Press(Qt::Key_F2);
    EXPECT_EQ(windowKeys, std::vector<int>{Qt::Key_F2});
}

TEST_F(DialogTest, FocusGivenByTheCallbackStays) {
    widgets::ShowConfirm("Question", "Où ?", "Non", "Oui", [&](bool) { second->setFocus(); });
    ASSERT_NE(WaitDialog<ConfirmDialog>(), nullptr);
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0 && QApplication::activeWindow() == window.get(); }));
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST_F(DialogTest, NoFocusBeforeMeansNoFocusAfter) {
    widgets::Unfocus(window.get());
    ASSERT_TRUE(WaitUntil([&] { return widgets::Focused(window.get()) == nullptr; }));
    widgets::ShowInfo("Info", "rien");
    ASSERT_NE(WaitDialog<MessageDialog>(), nullptr);
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0 && QApplication::activeWindow() == window.get(); }));
    screensupport::ProcessEvents();
    EXPECT_EQ(widgets::Focused(window.get()), nullptr);
    // Keys then go to the window's handler.
    Press(Qt::Key_F4);
    EXPECT_EQ(windowKeys, std::vector<int>{Qt::Key_F4});
}

// A screen composed beneath an open dialog sets its own key handler: the dialog
// keeps the keys until it closes, then the new screen's handler has them (not
// the one in force when the dialog opened). Dialogs closed out of order keep
// the keys with the one still open.
TEST_F(DialogTest, DialogKeepsTheKeysWhateverTheScreenBeneathSets) {
    std::vector<int> rebuiltKeys;
    widgets::ShowError(support::Error::New("délai invalide"));
    MessageDialog* error = WaitDialog<MessageDialog>();
    ASSERT_NE(error, nullptr);
    window->SetOnTypedKey([&](QKeyEvent* e) { rebuiltKeys.push_back(e->key()); });
    Press(Qt::Key_F5);
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0; }));
    EXPECT_TRUE(rebuiltKeys.empty());
    Press(Qt::Key_F5);
    EXPECT_EQ(rebuiltKeys, std::vector<int>{Qt::Key_F5});
    EXPECT_TRUE(windowKeys.empty());

    // Two dialogs; the older one is closed by code first: the newer keeps the keys.
    widgets::ShowInfo("Info", "premier");
    MessageDialog* older = WaitDialog<MessageDialog>();
    ASSERT_NE(older, nullptr);
    std::vector<bool> answers;
    widgets::ShowConfirm("Question", "Encore ?", "Non", "Oui", [&](bool yes) { answers.push_back(yes); });
    ASSERT_NE(WaitDialog<ConfirmDialog>(), nullptr);
    older->Hide();
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0; }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    Press(Qt::Key_F6);
    EXPECT_EQ(rebuiltKeys, (std::vector<int>{Qt::Key_F5, Qt::Key_F6}));
}

// An entry whose whole text was selected gets it back selected, so the next
// typing replaces it; a selection made meanwhile by the callback is kept.
TEST_F(DialogTest, FocusComesBackWithTheSelectionTheEntryHad) {
    first->setText(QStringLiteral("lune"));
    first->selectAll();
    widgets::ShowError(support::Error::New("refusé"));
    ASSERT_NE(WaitDialog<MessageDialog>(), nullptr);
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0 && QApplication::focusWidget() == first; }));
    EXPECT_EQ(first->selectedText(), "lune");
    QTest::keyClicks(first, QStringLiteral("soleil"));
    EXPECT_EQ(first->text(), "soleil");

    // Nothing selected before: nothing selected after, the cursor where it was.
    first->setCursorPosition(2);
    widgets::ShowInfo("Info", "rien");
    ASSERT_NE(WaitDialog<MessageDialog>(), nullptr);
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0 && QApplication::focusWidget() == first; }));
    EXPECT_FALSE(first->hasSelectedText());
    EXPECT_EQ(first->cursorPosition(), 2);

    // The answer selects part of the text: that selection stays.
    first->selectAll();
    widgets::ShowConfirm("Question", "Partie ?", "Non", "Oui", [&](bool) { first->setSelection(0, 3); });
    ASSERT_NE(WaitDialog<ConfirmDialog>(), nullptr);
    Press(Qt::Key_N);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0 && QApplication::focusWidget() == first; }));
    EXPECT_EQ(first->selectedText(), "sol");
}

TEST_F(DialogTest, ShowLoadingTwiceLeavesTheSecondAndKeepsTheKeys) {
    widgets::ShowLoading("Connexion...");
    widgets::KeyDialog* firstLoading = widgets::LoadingDialog();
    ASSERT_NE(firstLoading, nullptr);
    widgets::ShowLoading("Chargement du panier...");
    auto* loading = dynamic_cast<widgets::LoadingBox*>(widgets::LoadingDialog());
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 1 && loading->isVisible(); }));
    EXPECT_EQ(loading->windowTitle(), "Chargement");
    EXPECT_EQ(loading->Message()->text(), "Chargement du panier...");
    // No keys of its own, and none reaches the window's handler through it.
    QTest::keyClick(loading, Qt::Key_Escape);
    EXPECT_TRUE(windowKeys.empty());
    EXPECT_TRUE(loading->isVisible());
    widgets::HideLoading();
    EXPECT_TRUE(WaitUntil([&] { return ShownCount() == 0; }));
    widgets::HideLoading();
}

// A window manager activates the window clicked on even while a dialog
// blocks it, and the keys the window then gets are dropped: an error or a
// question takes the activation back, and its keys work.
TEST_F(DialogTest, WindowActivatedBeneathAnOpenDialogGivesItTheActivationBack) {
    struct Case {
        const char* name;
        std::function<void()> open;
        Qt::Key key;  // closes it
    };
    std::vector<bool> answers;
    const Case cases[] = {
        {"error", [] { widgets::ShowError(support::Error::New("zzz : produit introuvable")); }, Qt::Key_Escape},
        {"question",
         [&] {
             widgets::ShowConfirm("Confirmation", "Voulez-vous ?", "Non", "Oui",
                                  [&](bool yes) { answers.push_back(yes); });
         },
         Qt::Key_N},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog; }));
        window->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog; }));
        EXPECT_TRUE(dialog->isVisible());
        Press(c.key);
        ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0; }));
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    }
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(windowKeys.empty());
}

// While a loading dialog shows, nothing a cashier types or clicks on the
// window starts anything: not a code and Enter in the focused entry, not the
// function keys or Escape of the window's handler, not a shortcut, not a
// button. Once it is hidden, the same input works again.
TEST_F(DialogTest, LoadingDialogKeepsEveryKeyAndClickFromTheWindowUntilHidden) {
    auto* button = new QPushButton(QStringLiteral("Valider"));
    window->centralWidget()->layout()->addWidget(button);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window.get());
    int clicks = 0;
    int entered = 0;
    int shortcuts = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(first, &QLineEdit::returnPressed, [&] { ++entered; });
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    ASSERT_TRUE(WaitUntil([&] { return button->isVisible(); }));
    // The keys as a keyboard sends them to the window, which keeps its focus
    // while the loading dialog shows: to its focused entry.
    const auto giveInput = [&] {
        for (Qt::Key key : {Qt::Key_P, Qt::Key_7, Qt::Key_Return, Qt::Key_F5, Qt::Key_Escape}) {
            QTest::keyClick(first, key);
        }
        QTest::keyClick(first, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_F6);
        // The click as the system gives it to the window.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(window.get(), button->rect().center()));
        screensupport::ProcessEvents();
    };
    const auto has = [&](int key) { return std::ranges::find(windowKeys, key) != windowKeys.end(); };

    widgets::ShowLoading("Synchronisation...");
    widgets::KeyDialog* loading = widgets::LoadingDialog();
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return loading->isVisible(); }));
    giveInput();
    QTest::keyClick(loading, Qt::Key_F5);
    EXPECT_EQ(first->text(), "");
    EXPECT_EQ(entered, 0);
    EXPECT_TRUE(windowKeys.empty());
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(window->focusWidget(), first);

    widgets::HideLoading();
    ASSERT_TRUE(WaitUntil([&] {
        return ShownCount() == 0 && QApplication::activeWindow() == window.get() &&
               QApplication::focusWidget() == first;
    }));
    giveInput();
    EXPECT_EQ(first->text(), "p7");
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(has(Qt::Key_F5) && has(Qt::Key_Escape) && has(Qt::Key_F6));
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(clicks, 1);
}

// A pop-up open over the window when the loading dialog shows (the settings
// while the data folder moves) is behind it too: its buttons and its keys
// start nothing until the loading dialog is hidden.
TEST_F(DialogTest, LoadingDialogKeepsTheInputFromAPopUpOpenBeneathIt) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* entry = new QLineEdit;
    auto* button = new QPushButton(QStringLiteral("Enregistrer"));
    layout->addWidget(entry);
    layout->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    std::unique_ptr<QDialog> popup(widgets::NewModal(content));
    popup->open();
    popup->activateWindow();
    entry->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == popup.get() && button->isVisible(); }));
    const auto giveInput = [&] {
        QTest::keyClicks(entry, QStringLiteral("12"));
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(popup.get(), button->rect().center()));
        screensupport::ProcessEvents();
    };

    widgets::ShowLoading("Déplacement des données...");
    ASSERT_TRUE(
        WaitUntil([&] { return widgets::LoadingDialog() != nullptr && widgets::LoadingDialog()->isVisible(); }));
    giveInput();
    EXPECT_EQ(entry->text(), "");
    EXPECT_EQ(clicks, 0);

    widgets::HideLoading();
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 0; }));
    giveInput();
    EXPECT_EQ(entry->text(), "12");
    EXPECT_EQ(clicks, 1);
    popup->hide();
}

TEST_F(DialogTest, OnlyShowErrorPlaysTheTone) {
    widgets::ShowErrorWithCallback(support::Error::New("a"), nullptr);
    widgets::ShowInfo("b", "c");
    widgets::ShowConfirm("d", "e", "Non", "Oui", nullptr);
    auto answers = widgets::ShowWaitingConfirm("f", "g", "Non", "Oui");
    widgets::ShowLoading("h");
    std::thread waiting([] { widgets::ShowWaitingError(support::Error::New("i")); });
    ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 6; }));
    EXPECT_EQ(tones, 0);
    widgets::ShowError(support::Error::New("j"));
    EXPECT_EQ(tones, 1);
    // Close everything the keys close, newest first.
    while (Shown<MessageDialog>() != nullptr || Shown<ConfirmDialog>() != nullptr) {
        Press(Qt::Key_Escape);
        screensupport::ProcessEvents();
    }
    waiting.join();
    EXPECT_EQ(answers->TryRecv(), std::optional<bool>(false));
    widgets::HideLoading();
}

TEST_F(DialogTest, DialogsAskedFromAWorkerArePostedAndNotWaitedFor) {
    std::atomic<bool> returned{false};
    std::shared_ptr<support::Chan<bool>> answers;
    std::thread worker([&] {
        EXPECT_FALSE(widgets::IsGuiThread());
        widgets::ShowError(support::Error::New("erreur du poste"));
        widgets::ShowLoading("Enregistrement...");
        answers = widgets::ShowWaitingConfirm("Imprimer", "Imprimer le ticket ?", "Non", "Oui");
        returned = true;
    });
    // The worker returns while the GUI thread runs no event at all.
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ShownCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Shown<ConfirmDialog>() != nullptr; }));
    EXPECT_EQ(tones, 1);
    ASSERT_NE(WaitDialog<ConfirmDialog>(), nullptr);
    Press(Qt::Key_O);
    std::optional<bool> answer;
    std::thread taker([&] { answer = answers->RecvFor(std::chrono::seconds(5)); });
    taker.join();
    EXPECT_EQ(answer, std::optional<bool>(true));
    widgets::HideLoading();
}

TEST_F(DialogTest, WaitingErrorBlocksItsTaskUntilClosed) {
    std::atomic<bool> released{false};
    std::thread task([&] {
        widgets::ShowWaitingError(support::Error::New("imprimante absente"));
        released = true;
    });
    MessageDialog* dialog = WaitDialog<MessageDialog>();
    ASSERT_NE(dialog, nullptr);
    screensupport::ProcessEvents();
    EXPECT_FALSE(released);
    Press(Qt::Key_O);
    EXPECT_TRUE(WaitUntil([&] { return released.load(); }));
    task.join();
    EXPECT_EQ(tones, 0);
}

TEST_F(DialogTest, WaitingErrorOnTheGuiThreadShowsWithoutBlocking) {
    widgets::ShowWaitingError(support::Error::New("appel du fil graphique"));
    MessageDialog* dialog = WaitDialog<MessageDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Message()->text(), "Appel du fil graphique");
}

TEST_F(DialogTest, QuestionWithoutAWindowAnswersNoSoItsTaskGoesOn) {
    widgets::SetMainWindow(nullptr);
    auto answers = widgets::ShowWaitingConfirm("Imprimer", "Imprimer ?", "Non", "Oui");
    EXPECT_EQ(answers->RecvFor(std::chrono::seconds(5)), std::optional<bool>(false));
    std::atomic<bool> released{false};
    std::thread task([&] {
        widgets::ShowWaitingError(support::Error::New("sans fenêtre"));
        released = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return released.load(); }));
    task.join();
    EXPECT_EQ(ShownCount(), 0);
}

TEST_F(DialogTest, ErrorToneUsesTheAudioOutputAtTheSavedVolume) {
    // The real tone on SDL's dummy driver: no sound device needed.
    widgets::SetErrorTone(nullptr);
    widgets::ShowError(support::Error::New("son"));
    ASSERT_NE(WaitDialog<MessageDialog>(), nullptr);
    EXPECT_TRUE(beep::WaitTonesForTest(std::chrono::seconds(10)));
}

TEST_F(DialogTest, ModalHoldsItsContentAndIgnoresEscape) {
    auto* content = new QLabel("contenu");
    QDialog* modal = widgets::NewModal(content);
    EXPECT_FALSE(modal->isVisible());
    EXPECT_TRUE(modal->isAncestorOf(content));
    modal->open();
    ASSERT_TRUE(WaitUntil([&] { return modal->isVisible(); }));
    QTest::keyClick(modal, Qt::Key_Escape);
    EXPECT_TRUE(modal->isVisible());
    modal->hide();
    delete modal;
}

}  // namespace
}  // namespace ecran::testing
