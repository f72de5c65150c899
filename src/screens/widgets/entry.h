#pragma once

#include <functional>
#include <string>

#include <QKeySequence>
#include <QLineEdit>

class QKeyEvent;

namespace ecran::widgets {

using EntryKeyHook = std::function<void(QKeyEvent*)>;
using ShortcutHook = std::function<void(const QKeySequence&)>;

// A one-line entry whose keys and shortcuts are seen by hooks before the entry
// handles them, that can take the Tab key to submit its text, and that is
// registered under an identifier so any screen can find it.
//
// A focused CustomEntry takes every key: the window's key handler sees none of
// them (the hooks do). Shortcuts are key presses with Control, Alt or Meta, and
// the standard editing shortcuts.
class CustomEntry : public QLineEdit {
public:
    CustomEntry(bool tabbable, EntryKeyHook onTypedKey, ShortcutHook onTypedShortcut, QWidget* parent = nullptr);

    bool AcceptsTab() const { return tabbable_; }
    bool IsTabTriggered() const { return tabTriggered_; }

    // Selects the whole text for the next typing to replace it, and keeps it
    // so: until a key other than a lone modifier reaches the entry, its text
    // changes, it is hidden or the focus moves from it to another widget of
    // its window, the text is selected again whenever the keyboard comes back
    // to it. A line edit drops its selection when its window is activated and
    // it has not the focus by the time the toolkit gets to it, which a window
    // manager's order of activations (a dialog closing over its window) can
    // bring about.
    void SelectForTyping();

    // Removes every tab character, then the white space at both ends; sets the
    // text only when that changes it. Gives the purged text.
    QString purgeBlanks();

    // The hook, then the entry's own handling, then the Tab submission.
    void TypedKey(QKeyEvent* event);
    // The shortcut hook, then the entry's own handling of the shortcut (select
    // all, copy, cut, paste, undo, redo); after a paste into a tabbable entry,
    // purgeBlanks. Screens call it with QKeySequence::SelectAll to select all.
    void TypedShortcut(const QKeySequence& shortcut);

    void SetOnTypedKey(EntryKeyHook hook) { onTypedKey_ = std::move(hook); }
    void SetOnTypedShortcut(ShortcutHook hook) { onTypedShortcut_ = std::move(hook); }
    // The submit action: Enter hands it the raw text, Tab in a tabbable entry
    // the purged text when it is not empty.
    void SetOnSubmitted(std::function<void(const QString&)> action) { onSubmitted_ = std::move(action); }

protected:
    bool event(QEvent* event) override;

private:
    void Submit(const QString& text);
    void HandleShortcutEvent(QKeyEvent* event);

    EntryKeyHook onTypedKey_;
    ShortcutHook onTypedShortcut_;
    std::function<void(const QString&)> onSubmitted_;
    bool tabbable_;
    bool tabTriggered_ = false;
    bool selectForTyping_ = false;
};

// Makes an entry and stores it in the registry under the identifier, replacing
// the one stored before under it. GUI thread.
CustomEntry* NewCustomEntry(const std::string& id, bool tabbable, EntryKeyHook onTypedKey,
                            ShortcutHook onTypedShortcut = nullptr);
// The entry made last under the identifier, while it exists; none otherwise.
CustomEntry* GetEntry(const std::string& id);

}  // namespace ecran::widgets
