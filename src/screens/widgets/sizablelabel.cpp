/*
 * Paints one line of text and reports the room it needs; sizeHint and paintEvent share DrawnFont,
 * so measure and drawing agree. The setters store their value and end in Refresh, as code that
 * writes the public fields directly must do for the change to show.
 */
#include "screens/widgets/sizablelabel.h"

#include <QFontMetrics>
#include <QPainter>

#include "screens/style/theme.h"

namespace ecran::widgets {

namespace {
constexpr int kInset = 4;
}

SizableLabel::SizableLabel(QString text, float textSize, std::optional<QColor> color, style::TextStyle textStyle,
                           QWidget* parent)
    : QWidget(parent), Text(std::move(text)), TextSize(textSize), Color(color), TextStyle(textStyle) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SizableLabel::SetText(const QString& text) {
    Text = text;
    Refresh();
}

void SizableLabel::SetColor(std::optional<QColor> color) {
    Color = color;
    Refresh();
}

void SizableLabel::SetTextStyle(const style::TextStyle& textStyle) {
    TextStyle = textStyle;
    Refresh();
}

void SizableLabel::Refresh() {
    // The layouts above hear of a change of size only: a new total of the same
    // width repaints the label without laying out the whole window again.
    const QSize before = hinted_;
    // sizeHint overwrites hinted_, hence the copy taken first. Before any measurement hinted_ is
    // an invalid size, so the first comparison always differs.
    if (sizeHint() != before) {
        updateGeometry();
    }
    update();
}

float SizableLabel::DrawnSize() const {
    // Later changes to TextSize have no effect, since the first call from measuring or painting
    // stores the value.
    if (!drawnSize_) {
        drawnSize_ = TextSize;
    }
    return *drawnSize_;
}

QColor SizableLabel::DrawnColor() const {
    return Color.value_or(style::CurrentColor("foreground"));
}

QFont SizableLabel::DrawnFont() const {
    return style::FontFor(TextStyle, DrawnSize());
}

QSize SizableLabel::sizeHint() const {
    const QFontMetrics metrics(DrawnFont());
    // The inset counts on both sides: text 50 wide and 16 high gives 58 by 24.
    hinted_ = QSize(metrics.horizontalAdvance(Text) + 2 * kInset, metrics.height() + 2 * kInset);
    return hinted_;
}

void SizableLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(DrawnFont());
    painter.setPen(DrawnColor());
    const QRect area = rect().adjusted(kInset, kInset, -kInset, -kInset);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
}

}  // namespace ecran::widgets
