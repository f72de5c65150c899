#pragma once

class QPushButton;
class QWidget;

namespace ecran::panier {

// "Encaisser  (F5)" above "Attendre  (F6)", and "Retirer\ndu panier".
struct actionButtonsUI {
    QPushButton* EncaisseButton = nullptr;
    QPushButton* WaitButton = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QWidget* Container = nullptr;
};
extern actionButtonsUI BtnsUI;

// "50%", "100%" and the cancel button: discounts of the selected line.
struct remiseButtonsUI {
    QPushButton* remise50Button = nullptr;
    QPushButton* remise100Button = nullptr;
    QPushButton* noRemiseButton = nullptr;
    QWidget* container = nullptr;
};
extern remiseButtonsUI RemiseBtns;

// The right-hand panel: built on the first call; later calls update the button
// states, empty the three entries and refresh the panel. GUI thread.
QWidget* GetPanierManager();

// Button states by the basket's rules.
void updateBtnsState();
void updateEncaisseBtnState();
void updateWaitBtnState();
void updateDeleteBtnState();
void updateClientMessageBtn();
// Whether the current basket may be paid: at least one line, and not blocked
// (point of sale blocking, client over budget and a participation other than 0).
bool CanEncaisser();

// The buttons' tap actions (the keys run them whether or not the button is
// enabled; Encaisser and Attendre do nothing while theirs is disabled).
void TapEncaisse();
void TapWait();
void TapDelete();
void TapMessage();

}  // namespace ecran::panier
