#include "screens/widgets/text.h"

#include <QLabel>
#include <QPalette>

#include "screens/style/theme.h"

namespace ecran::widgets {

namespace {

void ApplyTheme(QLabel* label) {
    const style::CustomTheme theme = style::Current();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style::CurrentColor("foreground"));
    label->setPalette(palette);
    QFont font = label->font();
    font.setPixelSize(style::FontFor({}, theme.Size("text")).pixelSize());
    label->setFont(font);
}

}  // namespace

QLabel* NewText(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    ApplyTheme(label);
    return label;
}

void RefreshText(QLabel* label, const QString& text) {
    if (label == nullptr) {
        return;
    }
    // A label draws itself again when its text, palette or font changes:
    // the same text under the same theme leaves it as it is.
    if (label->text() != text) {
        label->setText(text);
    }
    ApplyTheme(label);
}

}  // namespace ecran::widgets
