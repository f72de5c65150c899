#pragma once

#include <functional>
#include <string>

#include "shell/application/event.h"

namespace application {

// The main window as the state machine drives it. Every operation but Run is
// called from the state machine's task, one at a time; Run holds the thread that
// calls Loop until the window quits.
class Gui {
public:
    virtual ~Gui() = default;

    // Asks whether to quit, showing the message as the window completes it, and
    // runs onConfirm only on a yes; returns without waiting for the answer.
    virtual void AskQuitConfirm(std::function<void()> onConfirm, std::string message) = 0;
    // Shows the basket screen (StateBasket) or the payment screen (StateEncaisse).
    virtual void Basket(const State& state) = 0;
    // Shows the client search and waiting-list screen.
    virtual void Client() = 0;
    // Shows the login screen.
    virtual void Login() = 0;
    // Closes the window and ends the event loop, so that Run returns.
    virtual void Quit() = 0;
    // Runs the event loop on the calling thread until the window quits.
    virtual void Run() = 0;
};

}  // namespace application
