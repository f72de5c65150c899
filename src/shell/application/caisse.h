#pragma once

#include <memory>
#include <string>

#include "shell/application/event.h"
#include "shell/application/gui.h"

namespace application {

// The screen state machine: receives events from the event channel and, for each
// event its current state allows, records the new state and calls one operation
// of the Gui.
class Caisse {
public:
    // The current state.
    const State& state() const { return state_; }

    // Starts the transition task on a copy of this machine, sends it the start
    // event (waiting until it is taken) and runs the Gui's event loop on the
    // calling thread. Returns when that loop returns, after the task has ended.
    void Loop() const;

    // Applies one event to the machine, with the debug trace around it. Gives
    // false once the machine has quit the Gui and must take no further event.
    bool Handle(const Event& event);

private:
    friend Caisse NewCaisse(std::shared_ptr<Gui> ui, std::shared_ptr<EventChan> ec, bool debug);

    void Transitions();
    bool Apply(const Event& event);
    void Refuse(const Event& event) const;
    void ToState(std::string_view state) { state_ = State(state); }

    std::shared_ptr<Gui> gui_;
    State state_;
    Event event_;
    std::shared_ptr<EventChan> eventchan_;
    bool debug_ = false;
    std::string lastTrace_;  // the last "STATE: ... EVENT: ..." line logged
};

// A machine in state "init" that drives ui and receives from ec; debug traces
// every event on the standard log.
Caisse NewCaisse(std::shared_ptr<Gui> ui, std::shared_ptr<EventChan> ec, bool debug);

}  // namespace application
