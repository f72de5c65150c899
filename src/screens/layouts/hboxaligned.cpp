/*
 * Lays children out in a left-to-right row at their minimum sizes. MinOf supplies the size used
 * both by minimumSize and by setGeometry, so the space asked for matches the space filled. The
 * layout owns its items and deletes them in its destructor.
 */
#include "screens/layouts/hboxaligned.h"

#include <algorithm>

#include <QWidget>

namespace ecran::layouts {

namespace {

// A child's minimum size whether it is shown or not: its explicit minimum where
// set, else its own minimum size hint.
QSize MinOf(QLayoutItem* item) {
    if (QWidget* w = item->widget()) {
        // A widget without a size hint reports -1 by -1; raising it to 0 keeps the sums right.
        const QSize hint = w->minimumSizeHint().expandedTo(QSize(0, 0));
        const QSize set = w->minimumSize();
        // Width and height are chosen separately: a set minimum of 0 by 40 with a hint of 30 by 20
        // gives 30 by 40.
        return QSize(set.width() > 0 ? set.width() : hint.width(), set.height() > 0 ? set.height() : hint.height());
    }
    return item->minimumSize();
}

}  // namespace

HBoxAligned::HBoxAligned(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

HBoxAligned::~HBoxAligned() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void HBoxAligned::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* HBoxAligned::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* HBoxAligned::takeAt(int index) {
    // The caller becomes the item's owner; null past the end is what stops the destructor's loop.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize HBoxAligned::minimumSize() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : items_) {
        const QSize min = MinOf(item);
        width += min.width();
        height = std::max(height, min.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void HBoxAligned::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    for (QLayoutItem* item : items_) {
        const QSize min = MinOf(item);
        const QRect place(x, area.y() + (area.height() - min.height()) / 2, min.width(), min.height());
        if (QWidget* w = item->widget()) {
            // Set on the widget directly, because a QWidgetItem ignores setGeometry while its
            // widget is hidden.
            w->setGeometry(place);  // hidden children too
        } else {
            item->setGeometry(place);
        }
        x += min.width();
    }
}

HBoxAligned* hBoxAligned(std::initializer_list<QWidget*> children) {
    // Made without a parent: the widgets get theirs once the caller installs the layout.
    auto* layout = new HBoxAligned;
    for (QWidget* child : children) {
        layout->addWidget(child);
    }
    return layout;
}

}  // namespace ecran::layouts
