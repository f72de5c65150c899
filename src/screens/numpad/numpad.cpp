/*
 * Builds one keypad on first request and hands out the same widget afterwards. Its keys share one
 * channel pointer, read at each tap, so that channel must outlive the pad.
 */
#include "screens/numpad/numpad.h"

#include <array>

#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "screens/style/theme.h"

namespace ecran::numpad {

namespace {

QPointer<QWidget> pad;
support::Chan<std::string>* boundChan = nullptr;

QPushButton* MakeKey(const char* label) {
    auto* button = new QPushButton(QString::fromUtf8(label));
    button->setObjectName(QStringLiteral("pad_") + QString::fromUtf8(label));
    // Tapping a key leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(PaveButtonSize, PaveButtonSize);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont font = button->font();
    font.setPixelSize(24);
    font.setBold(true);
    button->setFont(font);
    style::SetImportance(button, style::Importance::Warning);
    QObject::connect(button, &QPushButton::clicked, button, [text = std::string(label)] {
        if (boundChan != nullptr) {
            boundChan->Send(text);
        }
    });
    return button;
}

QWidget* Build() {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("numpad"));
    auto* grid = new QGridLayout(widget);
    const int padding = static_cast<int>(style::Current().Size("padding"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(padding);
    // Column by column, four keys each.
    static constexpr std::array<const char*, 12> labels = {"7", "4", "1", "0", "8", "5", "2", "C", "9", "6", "3", "."};
    // The index gives row i % 4 and column i / 4: "C", at index 7, lands in row 3, column 1.
    for (size_t i = 0; i < labels.size(); ++i) {
        grid->addWidget(MakeKey(labels[i]), static_cast<int>(i % 4), static_cast<int>(i / 4));
    }
    QPushButton* enter = MakeKey("E");
    enter->setMinimumWidth(EnterKeyMinWidth);
    // Starts at row 0, column 3 and spans all four rows.
    grid->addWidget(enter, 0, 3, 4, 1);
    return widget;
}

}  // namespace

QWidget* GetNumPad(support::Chan<std::string>* numPadChan) {
    // The first non-null channel stays bound, even if the pad is later rebuilt.
    if (boundChan == nullptr) {
        boundChan = numPadChan;
    }
    // The pointer is null before the first call and again once the widget has been destroyed, for
    // instance along with its parent; a new pad is then built.
    if (pad.isNull()) {
        pad = Build();
    } else {
        pad->update();
    }
    return pad.data();
}

}  // namespace ecran::numpad
