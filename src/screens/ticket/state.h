#pragma once

#include <memory>

#include "core/cfg/preferences.h"
#include "core/metier/records.h"
#include "shell/application/event.h"
#include "shell/application/printer_service.h"

namespace ecran::widgets {
class Window;
}

// What the payment column and the finishing task share. GUI thread, except the
// fields the finishing task copies when it starts.
namespace ecran::ticket {

struct ScreenState {
    widgets::Window* window = nullptr;
    std::shared_ptr<application::EventChan> events;
    std::shared_ptr<application::PrinterService> printer;
    std::shared_ptr<cfg::Preferences> prefs;
    // The client whose basket was stored last: its TERMINER stays disabled.
    std::weak_ptr<metier::Client> stored;
};

ScreenState& State();

// Whether that client's basket has been stored already.
bool StoredBasket(const std::shared_ptr<metier::Client>& client);

}  // namespace ecran::ticket
