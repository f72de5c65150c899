/*
 * Draws an icon that works as a button: a tap is a left press followed by a left release inside
 * the widget. pressed_ carries the press over to the release, which ends in Tapped.
 */
#include "screens/widgets/tappableicon.h"

#include <QMouseEvent>
#include <QPainter>

namespace ecran::widgets {

TappableIcon::TappableIcon(const QIcon& icon, std::function<void()> onTapped, QWidget* parent)
    : QWidget(parent), OnTapped(std::move(onTapped)), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TappableIcon::Tapped() {
    if (OnTapped) {
        // Runs a copy, so the action may assign a new OnTapped.
        auto action = OnTapped;
        action();
    }
}

void TappableIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Keeps the icon square and centred: in 40 by 30 the side is 22, drawn at (9, 4).
    const int side = std::min(width(), height()) - 8;
    const QRect area((width() - side) / 2, (height() - side) / 2, side, side);
    icon_.paint(&painter, area);
}

void TappableIcon::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TappableIcon::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Comes last, so no member is used after the action returns.
    if (tapped) {
        Tapped();
    }
}

TappableIcon* NewTappableIcon(const QIcon& icon, std::function<void()> onTapped) {
    return new TappableIcon(icon, std::move(onTapped));
}

}  // namespace ecran::widgets
