#pragma once

#include <any>
#include <string>
#include <string_view>

#include "support/chan.h"

namespace application {

// The text naming an event sent to the screen state machine.
using EventKind = std::string;
// The text naming the screen currently shown.
using State = std::string;

// Event kinds that have an effect; any other text is dropped silently.
inline constexpr std::string_view KindStart = "";  // sent once by Loop
inline constexpr std::string_view KindBack = "back";
inline constexpr std::string_view KindQuit = "quit";
inline constexpr std::string_view KindClose = "close";
inline constexpr std::string_view KindBasket = "basket";
inline constexpr std::string_view KindClient = "client";
inline constexpr std::string_view KindToLogin = "toLogin";
inline constexpr std::string_view KindEncaisse = "encaisse";

inline constexpr std::string_view StateInit = "init";  // nothing shown yet
inline constexpr std::string_view StateLogin = "login";
inline constexpr std::string_view StateClient = "client";
inline constexpr std::string_view StateBasket = "basket";      // basket screen
inline constexpr std::string_view StateEncaisse = "encaisse";  // payment screen

// The message on the event channel. Payload only travels into the debug trace.
struct Event {
    EventKind Kind;
    std::any Payload;

    // Plain form, as %v prints it: {client <nil>}.
    std::string String() const;
    // Developer form, as %#v prints it: application.Event{Kind:"client", Payload:<nil>}.
    std::string GoString() const;
};

// The one channel of screen events, without buffer: a send completes only when
// the state machine takes the event. Once the machine has ended it is closed, so
// a late send returns false instead of waiting for ever.
using EventChan = support::Chan<Event>;

}  // namespace application
