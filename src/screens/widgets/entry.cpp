/*
 * Sorts key presses in event() before the line edit sees them: a lone modifier goes straight to
 * QLineEdit, a shortcut to HandleShortcutEvent, any other key to TypedKey. The last two run their
 * hook first, then hand the event to QLineEdit, and may purge or submit the text afterwards. A
 * hook may delete the entry, so a QPointer is checked after each one before any member is used.
 * selectForTyping_ lasts between events and tells FocusIn whether to select the text again.
 */
#include "screens/widgets/entry.h"

#include <map>
#include <mutex>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>

#include "support/utf8.h"

namespace ecran::widgets {

namespace {

// Guards the map only, not the entries: the pointer GetEntry returns is used after the lock is
// released.
std::mutex registryLock;
// The values are weak pointers, so a deleted entry leaves a null under its identifier instead of a
// dangling address.
std::map<std::string, QPointer<CustomEntry>>& Registry() {
    static std::map<std::string, QPointer<CustomEntry>> entries;
    return entries;
}

bool IsModifierOnly(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_Shift ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

// Shift alone does not make a shortcut, so a capital letter goes to TypedKey. The matches calls
// add bindings without Control, Alt or Meta, such as Shift+Insert where the platform pastes with
// it.
bool IsShortcut(const QKeyEvent* event) {
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods != Qt::NoModifier || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Copy) ||
           event->matches(QKeySequence::Cut);
}

// Only the keypad flag is ignored; Shift+Tab is not a plain Tab and keeps its focus movement.
bool IsPlainTab(const QKeyEvent* event) {
    return event->key() == Qt::Key_Tab && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

CustomEntry::CustomEntry(bool tabbable, EntryKeyHook onTypedKey, ShortcutHook onTypedShortcut, QWidget* parent)
    : QLineEdit(parent),
      onTypedKey_(std::move(onTypedKey)),
      onTypedShortcut_(std::move(onTypedShortcut)),
      tabbable_(tabbable) {
    QObject::connect(this, &QLineEdit::returnPressed, this, [this] { Submit(text()); });
    // textChanged also fires for setText, so SelectForTyping has to be called after the text is
    // set, not before.
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { selectForTyping_ = false; });
}

void CustomEntry::SelectForTyping() {
    selectAll();
    selectForTyping_ = true;
}

QString CustomEntry::purgeBlanks() {
    QString current = text();
    QString withoutTabs = current;
    withoutTabs.remove(QLatin1Char('\t'));
    // Tabs go from anywhere, but spaces only from the ends: a space, "a", a tab, "b", a space
    // gives "ab", while "a b" stays as it is.
    const std::string utf8 = withoutTabs.toStdString();
    const QString purged = QString::fromStdString(std::string(support::utf8::TrimSpace(utf8)));
    // setText moves the cursor to the end and clears the undo history, so text that is already
    // clean is left alone.
    if (purged != current) {
        setText(purged);
    }
    return purged;
}

bool CustomEntry::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsModifierOnly(key)) {
                // A modifier pressed alone types nothing: no hook sees it.
                QLineEdit::event(event);
                event->accept();
                return true;
            }
            // Lone modifiers have returned above, so pressing Shift on the way to a capital letter
            // does not cancel the pending selection.
            selectForTyping_ = false;
            if (IsShortcut(key)) {
                HandleShortcutEvent(key);
            } else {
                TypedKey(key);
            }
            return true;
        }
        case QEvent::FocusIn: {
            // The line edit goes first because gaining the focus can itself change the selection;
            // only afterwards is it known whether one must be restored.
            const bool done = QLineEdit::event(event);
            if (selectForTyping_ && !hasSelectedText()) {
                selectAll();
            }
            return done;
        }
        case QEvent::FocusOut: {
            // Another window taking the activation (a dialog, or a window the
            // window manager activates on the way) gives the keyboard back later.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                selectForTyping_ = false;
            }
            break;
        }
        case QEvent::Hide: selectForTyping_ = false; break;
        default: break;
    }
    return QLineEdit::event(event);
}

void CustomEntry::TypedKey(QKeyEvent* event) {
    QPointer<CustomEntry> self = this;
    if (onTypedKey_) {
        // Runs a copy, because the hook may call SetOnTypedKey and so replace the function while
        // it is running.
        EntryKeyHook hook = onTypedKey_;
        hook(event);
        if (self.isNull()) {
            return;
        }
    }
    const bool tab = IsPlainTab(event);
    if (tab && tabbable_) {
        // The tab enters the text and purgeBlanks below takes it out again: with the cursor at the
        // end, "ab" gains a tab, is purged back to "ab" and is submitted.
        insert(QStringLiteral("\t"));
    } else {
        // Tab and Backtab move the focus here; every other key edits the text.
        QLineEdit::event(event);
        if (self.isNull()) {
            return;
        }
    }
    tabTriggered_ = false;
    if (tab && tabbable_) {
        // Set before Submit, so the action run by a Tab already finds IsTabTriggered true. It is
        // set even when the purged text is empty and nothing is submitted.
        tabTriggered_ = true;
        const QString purged = purgeBlanks();
        if (!purged.isEmpty()) {
            Submit(purged);
        }
    }
    event->accept();
}

void CustomEntry::HandleShortcutEvent(QKeyEvent* event) {
    const QKeySequence shortcut(event->keyCombination());
    if (onTypedShortcut_) {
        ShortcutHook hook = onTypedShortcut_;
        QPointer<CustomEntry> self = this;
        hook(shortcut);
        if (self.isNull()) {
            return;
        }
    }
    QLineEdit::event(event);
    // The line edit has already inserted the clipboard text, so the purge covers the whole text,
    // not just the pasted part.
    if (tabbable_ && event->matches(QKeySequence::Paste)) {
        purgeBlanks();
    }
    event->accept();
}

void CustomEntry::TypedShortcut(const QKeySequence& shortcut) {
    if (onTypedShortcut_) {
        ShortcutHook hook = onTypedShortcut_;
        QPointer<CustomEntry> self = this;
        hook(shortcut);
        if (self.isNull()) {
            return;
        }
    }
    // A platform may bind several sequences to one action, so the shortcut is looked for in the
    // list of bindings rather than compared with a single one.
    auto is = [&](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key).contains(shortcut); };
    if (is(QKeySequence::SelectAll)) {
        selectAll();
    } else if (is(QKeySequence::Copy)) {
        copy();
    } else if (is(QKeySequence::Cut)) {
        cut();
    } else if (is(QKeySequence::Paste)) {
        paste();
        if (tabbable_) {
            purgeBlanks();
        }
    } else if (is(QKeySequence::Undo)) {
        undo();
    } else if (is(QKeySequence::Redo)) {
        redo();
    }
}

void CustomEntry::Submit(const QString& text) {
    if (onSubmitted_) {
        auto action = onSubmitted_;
        action(text);
    }
}

CustomEntry* NewCustomEntry(const std::string& id, bool tabbable, EntryKeyHook onTypedKey,
                            ShortcutHook onTypedShortcut) {
    // Made without a parent, and the registry does not own it: whoever places the entry in a
    // window takes charge of its lifetime.
    auto* entry = new CustomEntry(tabbable, std::move(onTypedKey), std::move(onTypedShortcut));
    entry->setObjectName(QString::fromStdString(id));
    std::lock_guard lk(registryLock);
    Registry()[id] = entry;
    return entry;
}

// Gives null both for an unknown identifier and for an entry since deleted; find adds nothing to
// the map.
CustomEntry* GetEntry(const std::string& id) {
    std::lock_guard lk(registryLock);
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second.data();
}

}  // namespace ecran::widgets
