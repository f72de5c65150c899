#include "screens/widgets/dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include "screens/style/theme.h"
#include "screens/widgets/window.h"

namespace ecran::widgets {

namespace {

constexpr int kMinWidth = 420;

QPushButton* MakeButton(const QString& text) {
    auto* button = new QPushButton(text);
    // Keys go to the window's handler only: no button takes the focus, so Enter
    // and Space press nothing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumWidth(150);
    return button;
}

// The message of an information or error dialog: a long one (an error of
// thousands of lines) scrolls inside the dialog instead of stretching it
// beyond the screen.
class MessageScroll : public QScrollArea {
public:
    explicit MessageScroll(QLabel* message) {
        setWidget(message);
        setWidgetResizable(true);
        // On the dialog's own background, like a message without a scroll.
        message->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setObjectName(QStringLiteral("messageScroll"));
    }

    QSize sizeHint() const override {
        const QWidget* message = widget();
        const int width = std::clamp(message->sizeHint().width(), message->minimumWidth(), message->maximumWidth());
        int height = message->heightForWidth(width);
        if (height < 0) {
            height = message->sizeHint().height();
        }
        const int most = kMostLines * fontMetrics().lineSpacing();
        if (height <= most) {
            return {width, height};
        }
        return {width + verticalScrollBar()->sizeHint().width(), most};
    }

private:
    static constexpr int kMostLines = 20;
};

// Whether the till has the activation: its window or one of its dialogs is
// the active window. Under a window manager the person may have switched to
// another program, which then keeps the keyboard.
bool TillActive() {
    return QApplication::activeWindow() != nullptr;
}

}  // namespace

KeyDialog::KeyDialog(QWidget* parent, const QString& title)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), body_(new QVBoxLayout) {
    setWindowTitle(title);
    setProperty("overlay", true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(kMinWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 18);
    outer->setSpacing(14);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title);
        heading->setObjectName(QStringLiteral("dialogTitle"));
        QFont font = heading->font();
        font.setBold(true);
        font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 4 : 18);
        heading->setFont(font);
        outer->addWidget(heading);
    }
    body_->setSpacing(14);
    outer->addLayout(body_);
}

void KeyDialog::Show() {
    if (!OwnsKeyboard()) {
        // Not modal: under a window manager, a window blocked by a modal
        // dialog that never took the activation loses its own when the dialog
        // shows, and does not get it back when it goes.
        show();
        raise();
        return;
    }
    open();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void KeyDialog::Hide() {
    if (hidden_) {
        return;
    }
    hidden_ = true;
    const bool active = TillActive();
    QDialog::hide();
    // When the till had the keyboard, it goes back to the dialog still open on
    // the window, else to the window itself (a platform without a window
    // manager would leave no window active). A program the person switched to
    // meanwhile keeps it.
    if (active) {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
            modal->activateWindow();
        } else if (parentWidget() != nullptr) {
            parentWidget()->window()->activateWindow();
        }
    }
    if (onClosed_) {
        // Moved out first: the action may drop the last references to itself.
        auto action = std::move(onClosed_);
        action();
    }
    AfterHidden();
    deleteLater();
}

void KeyDialog::keyPressEvent(QKeyEvent* event) {
    if (Window* window = MainWindow()) {
        window->TypedKey(event);
    }
    event->accept();
}

void KeyDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

MessageDialog::MessageDialog(QWidget* parent, const QString& title, const QString& message, const char* iconName)
    : KeyDialog(parent, title), message_(new QLabel(message)), button_(MakeButton(QStringLiteral("OK"))) {
    setObjectName(QStringLiteral("messageDialog"));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    QIcon icon = style::Current().Icon(iconName);
    if (!icon.isNull()) {
        auto* picture = new QLabel;
        picture->setPixmap(icon.pixmap(40, 40));
        picture->setAlignment(Qt::AlignTop);
        row->addWidget(picture, 0, Qt::AlignTop);
    }
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    message_->setMinimumWidth(300);
    message_->setMaximumWidth(640);
    message_->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(new MessageScroll(message_), 1);
    Body()->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button_);
    buttons->addStretch();
    Body()->addLayout(buttons);
    QObject::connect(button_, &QPushButton::clicked, this, [this] { Hide(); });
}

void MessageDialog::SetDismissText(const QString& text) {
    button_->setText(text);
}

ConfirmDialog::ConfirmDialog(QWidget* parent, const QString& title, const QString& message, const QString& dismiss,
                             const QString& confirm, std::function<void(bool)> answer)
    : KeyDialog(parent, title),
      message_(new QLabel(message)),
      dismiss_(MakeButton(dismiss + QStringLiteral(" (N)"))),
      confirm_(MakeButton(confirm + QStringLiteral(" (O)"))),
      answer_(std::move(answer)) {
    setObjectName(QStringLiteral("confirmDialog"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    message_->setMaximumWidth(640);
    Body()->addWidget(message_);
    style::SetImportance(confirm_, style::Importance::High);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    buttons->addWidget(dismiss_);
    buttons->addWidget(confirm_);
    buttons->addStretch();
    Body()->addLayout(buttons);
    QObject::connect(dismiss_, &QPushButton::clicked, this, [this] {
        reply_ = false;
        Hide();
    });
    QObject::connect(confirm_, &QPushButton::clicked, this, [this] {
        reply_ = true;
        Hide();
    });
}

void ConfirmDialog::AfterHidden() {
    if (answer_) {
        auto answer = std::move(answer_);
        answer(reply_);
    }
}

LoadingBox::LoadingBox(QWidget* parent, const QString& message)
    : KeyDialog(parent, QStringLiteral("Chargement")), message_(new QLabel(message)) {
    setObjectName(QStringLiteral("loadingDialog"));
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    Body()->addWidget(message_);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    Body()->addWidget(bar);
    // The loading dialog takes no focus and is not activated: the window's key
    // handling and its focus stay as they are.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The windows already open (a pop-up over the main window, say) are behind
    // it too; the dialogs that ask or tell something keep their keys.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != this && top->isVisible() && dynamic_cast<KeyDialog*>(top) == nullptr) {
            behind_.emplace_back(top);
        }
    }
    qApp->installEventFilter(this);
}

bool LoadingBox::Behind(const QObject* target) const {
    const QWidget* window = nullptr;
    if (const auto* widget = qobject_cast<const QWidget*>(target)) {
        window = widget->window();
    } else if (const auto* handle = qobject_cast<const QWindow*>(target)) {
        // The system's input reaches the window before its widgets.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == handle) {
                window = top;
                break;
            }
        }
    }
    if (window == nullptr) {
        return false;
    }
    if (window == this || (parentWidget() != nullptr && window == parentWidget()->window())) {
        return true;
    }
    return std::ranges::any_of(behind_, [window](const QPointer<QWidget>& b) { return b.data() == window; });
}

bool LoadingBox::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            // While the work goes on, neither the window's widgets (its entries,
            // its buttons, its key handler) nor this dialog take a click or a key:
            // nothing can start behind it. The input is stopped where the
            // system hands it to the window too, before a click moves the focus.
            if (!isVisible() || IsHidden() || !Behind(watched)) {
                return false;
            }
            // An accepted override keeps the window's shortcuts from taking the
            // key before its press comes here.
            event->accept();
            return true;
        }
        default: return false;
    }
}

ModalPopup::ModalPopup(QWidget* parent, QWidget* content) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setProperty("overlay", true);
    setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    if (content != nullptr) {
        layout->addWidget(content);
    }
}

void ModalPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ecran::widgets
