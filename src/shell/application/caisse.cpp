/*
 * Drives the screens from events taken one at a time off a channel. Loop runs a copy of the
 * machine on a second thread, where Transitions receives each event, Handle traces it, and Apply
 * picks the row for its kind and the current state, then calls the Gui. The copy shares the Gui
 * and the channel with the original but keeps its own state. Both a quit event and a closed
 * channel end the receiving loop.
 */
#include "shell/application/caisse.h"

#include <thread>
#include <utility>

#include "support/log.h"

namespace application {

namespace {
constexpr std::string_view kLoseSale = "Vous risquez de perdre votre vente.";
}

Caisse NewCaisse(std::shared_ptr<Gui> ui, std::shared_ptr<EventChan> ec, bool debug) {
    Caisse c;
    c.gui_ = std::move(ui);
    c.state_ = State(StateInit);
    c.eventchan_ = std::move(ec);
    c.debug_ = debug;
    return c;
}

void Caisse::Loop() const {
    // The caller's machine is not advanced: after Loop its state() still gives what it gave
    // before.
    auto machine = std::make_shared<Caisse>(*this);
    std::thread task([machine] { machine->Transitions(); });
    // A default Event has the empty kind, KindStart, so a machine in "init" goes to login. The
    // task is started first because this send waits for a receiver.
    eventchan_->Send(Event{});
    gui_->Run();
    // Normally the task has already quit; when the loop ended some other way the
    // closed channel ends the task's wait.
    eventchan_->Close();
    task.join();
}

void Caisse::Transitions() {
    for (;;) {
        if (debug_) {
            support::log::Printf("waiting for event in state %v...", state_);
        }
        std::optional<Event> event = eventchan_->Recv();
        if (!event) {
            return;
        }
        if (!Handle(*event)) {
            // Nobody receives from now on: a late sender must not wait for ever.
            eventchan_->Close();
            return;
        }
    }
}

bool Caisse::Handle(const Event& event) {
    if (debug_) {
        support::log::Printf("event %#v\n", event);
    }
    if (!Apply(event)) {
        return false;
    }
    if (debug_) {
        std::string trace = support::Sprintf("STATE: %s EVENT: %#v\n", state_, event.Kind);
        // Only a line equal to the previous one is dropped: two "back" events in a row at login
        // give a single STATE line.
        if (trace != lastTrace_) {
            support::log::Line(trace);
            lastTrace_ = std::move(trace);
        }
    }
    return true;
}

void Caisse::Refuse(const Event& event) const {
    support::log::Printf("event %v unknown state %v", event.Kind, state_);
}

// One row of the transition table. Gives false after Quit.
bool Caisse::Apply(const Event& event) {
    const std::string_view kind = event.Kind;
    const State state = state_;  // the state before this event

    if (kind == KindStart) {
        if (state == StateInit) {
            ToState(StateLogin);
            gui_->Login();
        } else {
            Refuse(event);
        }
    } else if (kind == KindBack) {
        if (state == StateLogin) {
            gui_->Login();
        } else if (state == StateClient) {
            gui_->Client();
        } else if (state == StateBasket || state == StateEncaisse) {
            gui_->Basket(state_);
        } else {
            Refuse(event);
        }
    } else if (kind == KindQuit) {
        gui_->Quit();
        return false;
    } else if (kind == KindClose) {
        if (state == StateInit || state == StateLogin) {
            gui_->Quit();
            return false;
        }
        // The callback keeps its own reference to the channel. Its send waits for the task to
        // receive, which works because AskQuitConfirm returns without an answer and the task goes
        // back to Recv.
        auto sendQuit = [ec = eventchan_] { ec->Send(Event{EventKind(KindQuit), {}}); };
        if (state == StateClient) {
            gui_->AskQuitConfirm(sendQuit, "");
        } else {
            gui_->AskQuitConfirm(sendQuit, std::string(kLoseSale));
        }
    } else if (kind == KindBasket) {
        if (state == StateClient || state == StateEncaisse) {
            // The state is recorded first because Basket chooses its screen from state_; the local
            // `state` still holds the old one.
            ToState(StateBasket);
            gui_->Basket(state_);
        } else {
            Refuse(event);
        }
    } else if (kind == KindClient) {
        if (state == StateLogin || state == StateBasket || state == StateEncaisse) {
            ToState(StateClient);
            gui_->Client();
        } else {
            Refuse(event);
        }
    } else if (kind == KindToLogin) {
        if (state != StateInit) {
            ToState(StateLogin);
            gui_->Login();
        } else {
            Refuse(event);
        }
    } else if (kind == KindEncaisse) {
        if (state == StateBasket) {
            ToState(StateEncaisse);
            gui_->Basket(state_);
        } else {
            Refuse(event);
        }
    }
    return true;
}

}  // namespace application
