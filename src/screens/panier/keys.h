#pragma once

#include <string>

class QKeyEvent;
class QKeySequence;
class QWidget;

namespace ecran::panier {

// The basket key map, run as the key hook of the basket's entries and tables
// before their own handling: F2, F3, F4 focus the discount, code and quantity
// entries; F5 and F6 tap "Encaisser  (F5)" and "Attendre  (F6)"; Up and Down
// move the selected line; Delete removes it; Escape taps the cancel-sale
// button; Tab gives the focus to the entry registered under next (without one,
// the widget's own Tab handling moves the focus on). GUI thread.
void handleKeys(QKeyEvent* event, const std::string& next);
// The shortcut hook of the code, quantity and discount entries: Ctrl+F alone
// gives the focus to the filter entry.
void handleShortcut(const QKeySequence& shortcut);
// The same keys as handleKeys but Tab, for keys no widget took (the window's
// key map of the basket screen).
void HandleWindowKey(QKeyEvent* event);

// What is typed in the table (a key with printable text, Return or Enter,
// without Control, Alt or Meta) goes to the code entry, which takes the focus
// as with F3: a code typed or scanned after a click on a line is added as if
// typed there. The table's other keys stay its own. GUI thread.
void TypingGoesToCodeEntry(QWidget* table);

// Moves the selected line one up (scrolling the line above into view) or down.
void KeyUp();
void KeyDown();

}  // namespace ecran::panier
