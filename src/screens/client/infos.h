#pragma once

#include <functional>
#include <memory>

#include "shell/application/event.h"

class QLabel;
class QString;
class QPushButton;
class QWidget;

namespace ecran::client {

// The width a client's name is cut to: three numeric-pad keys plus 80.
inline constexpr int NameWidth = 260;

// The client information panel of the basket and payment screens.
struct Infos {
    QLabel* ClientName = nullptr;
    QLabel* numLabel = nullptr;
    QLabel* ClientNumber = nullptr;
    QLabel* budgetLabel = nullptr;
    QLabel* BudgetValue = nullptr;
    QLabel* BudgetRestant = nullptr;
    QLabel* dateLabel = nullptr;
    QLabel* DateValue = nullptr;
    QLabel* organizationLabel = nullptr;
    QLabel* OrganizationValue = nullptr;
    QLabel* accessLabel = nullptr;
    QLabel* AccessValue = nullptr;
    QLabel* budgetText = nullptr;       // "BUDGET DÉPASSÉ"
    QPushButton* AccueilBtn = nullptr;  // "Annuler   (esc)"
    QWidget* BudgetAlert = nullptr;
    std::function<void()> UpdateAlertBudget;
    QWidget* container = nullptr;
};

// The panel, built on the first call and filled from the current client on
// every call. GUI thread.
Infos& GetInfos();

// The cancel-sale button; its action asks, and on "Oui" removes the current
// client from the waiting list and sends "client"; "Non" leaves all as it was.
QPushButton* GetAccueilButton(std::shared_ptr<application::EventChan> ec);
// The cancel-sale action itself (Escape on the basket and payment screens).
void CancelSale();

// Ends the current sale on the basket or payment screen (parked or cancelled):
// runs leave as an edit of the basket, so that while a reload holds the basket
// it waits behind the edits held back before it and the sale it ends holds
// them, then sends "client" on events when leave gave true. leave reports its
// own errors. GUI thread.
void LeaveSale(std::function<bool()> leave, std::shared_ptr<application::EventChan> events);

// text cut with an ellipsis to fit width at the given text size.
QString TruncateToFit(const QString& text, int width, double size);

}  // namespace ecran::client
