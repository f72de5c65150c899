/*
 * Paints a panel in one theme colour, looked up once and kept for later drawings.
 */
#include "screens/widgets/background.h"

#include <QPainter>

#include "screens/style/theme.h"

namespace ecran::widgets {

Background::Background(BackgroundVariant variant, QWidget* parent) : QWidget(parent), variant_(variant) {}

QColor Background::LookUp() const {
    return style::CurrentColor(variant_ == kTotalBackground ? "totalBackground" : "containerBackground");
}

void Background::Refresh() {
    // A panel not drawn yet stays empty, so its first drawing picks the theme of that moment.
    if (fill_) {
        fill_ = LookUp();
    }
}

void Background::paintEvent(QPaintEvent*) {
    if (!fill_) {
        fill_ = LookUp();
    }
    QPainter painter(this);
    painter.fillRect(rect(), *fill_);
}

}  // namespace ecran::widgets
