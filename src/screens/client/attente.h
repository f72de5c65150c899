#pragma once

#include <memory>
#include <vector>

#include "shell/application/event.h"

class QPushButton;
class QWidget;
class QVBoxLayout;

namespace ecran::client {

// The waiting list of parked clients.
struct Attente {
    QWidget* List = nullptr;  // the rows, one per parked client, made for those in view
    // The buttons of the rows in view, top first, and their delete buttons.
    std::vector<QPushButton*> Btns;
    std::vector<QPushButton*> DeleteBtns;
    QWidget* container = nullptr;  // the whole block, hidden when the list is empty
};

// A new block for the waiting list, after reloading it from the unfinished
// sales of the point of sale (a failed reload is logged and keeps the clients
// held before). GUI thread.
QWidget* GetWaitingList(std::shared_ptr<application::EventChan> ec);
// The block last built, for the tests.
const Attente& WaitingList();

}  // namespace ecran::client
