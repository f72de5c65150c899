#pragma once

#include <string>

#include "support/chan.h"

class QWidget;

namespace ecran::numpad {

// The side of a pad key, in logical pixels.
inline constexpr int PaveButtonSize = 60;
// The least width of the tall "E" key.
inline constexpr int EnterKeyMinWidth = 80;

// The process-wide numeric pad: "7" "8" "9" / "4" "5" "6" / "1" "2" "3" /
// "0" "C" "." and a tall "E" on the right. Each key sends its label on the
// channel the pad was first made with (a tap waits until the receiver takes
// it). Later calls redraw the same pad and ignore their channel. GUI thread.
QWidget* GetNumPad(support::Chan<std::string>* numPadChan);

}  // namespace ecran::numpad
