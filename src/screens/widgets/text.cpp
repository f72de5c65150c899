#include "screens/widgets/text.h"

#include <QLabel>
#include <QPalette>

#include "screens/style/theme.h"

namespace ecran::widgets {

namespace {

// The current theme's text colour and size, worked out once for several labels.
struct TextLook {
    QColor color;
    int pixelSize = 0;
};

TextLook CurrentLook() {
    const style::CustomTheme theme = style::Current();
    return {style::CurrentColor("foreground"), style::FontFor({}, theme.Size("text")).pixelSize()};
}

void ApplyTheme(QLabel* label, const TextLook& look) {
    if (label->palette().color(QPalette::WindowText) != look.color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, look.color);
        label->setPalette(palette);
    }
    if (label->font().pixelSize() != look.pixelSize) {
        QFont font = label->font();
        font.setPixelSize(look.pixelSize);
        label->setFont(font);
    }
}

void Refresh(QLabel* label, const QString& text, const TextLook& look) {
    // A label draws itself again when its text, palette or font changes:
    // the same text under the same theme leaves it as it is.
    if (label->text() != text) {
        label->setText(text);
    }
    ApplyTheme(label, look);
}

}  // namespace

QLabel* NewText(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    ApplyTheme(label, CurrentLook());
    return label;
}

void RefreshText(QLabel* label, const QString& text) {
    if (label == nullptr) {
        return;
    }
    Refresh(label, text, CurrentLook());
}

void RefreshTexts(std::initializer_list<std::pair<QLabel*, QString>> labels) {
    const TextLook look = CurrentLook();
    for (const auto& [label, text] : labels) {
        if (label != nullptr) {
            Refresh(label, text, look);
        }
    }
}

}  // namespace ecran::widgets
