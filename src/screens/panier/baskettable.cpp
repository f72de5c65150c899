#include "screens/panier/baskettable.h"

#include <algorithm>
#include <utility>

#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include "screens/panier/basketmodel.h"
#include "screens/widgets/textdelegate.h"

namespace ecran::panier {

BasketTable::BasketTable(QWidget* parent) : QTableView(parent), model_(new BasketModel(this)) {
    setModel(model_);
    // A scan draws the rows at the end again: their texts are not shaped anew.
    setItemDelegate(new widgets::KeptTextDelegate(this));
    // The view fills its own background (paintEvent), so that scrolling moves
    // the rows' pixels instead of painting every row again (the style sheet's
    // background would leave the viewport transparent to the window).
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("basketTable"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setTextElideMode(Qt::ElideNone);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(36);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(30);
    horizontalHeader()->setStretchLastSection(false);
    // The header highlights no section, yet as a view of the table's
    // selection it would repaint every section at each change of the
    // selected line (a whole row covers every column): it does not follow
    // the selection.
    QObject::disconnect(selectionModel(), nullptr, horizontalHeader(), nullptr);
    QObject::connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && onSelected_) {
            auto action = onSelected_;
            action(index.row());
        }
    });
}

void BasketTable::Select(int row) {
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    if (onSelected_) {
        auto action = onSelected_;
        action(row);
    }
}

int BasketTable::Room() const {
    // The vertical scroll bar's room is kept even while it is hidden, so that
    // the width does not change as the basket grows past one page.
    int room = viewport()->width();
    if (!verticalScrollBar()->isVisible()) {
        room -= verticalScrollBar()->sizeHint().width();
    }
    return room;
}

int BasketTable::LastColumnMinimum() const {
    const int last = model_->columnCount({}) - 1;
    return std::max(kMinLastColumn, horizontalHeader()->sectionSizeHint(last));
}

void BasketTable::FitLastColumn() {
    const int last = model_->columnCount({}) - 1;
    if (last < 1) {
        return;
    }
    int others = 0;
    for (int c = 0; c < last; ++c) {
        others += columnWidth(c);
    }
    setColumnWidth(last, std::max(LastColumnMinimum(), Room() - others));
}

void BasketTable::RowsMovedFrom(int row) {
    movedFrom_ = movedFrom_ < 0 ? row : std::min(movedFrom_, row);
}

void BasketTable::rowsInserted(const QModelIndex& parent, int start, int end) {
    RowsMovedFrom(start);
    QTableView::rowsInserted(parent, start, end);
}

void BasketTable::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    RowsMovedFrom(start);
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void BasketTable::reset() {
    movedFrom_ = -1;
    QTableView::reset();
}

void BasketTable::doItemsLayout() {
    const int from = std::exchange(movedFrom_, -1);
    QWidget* port = viewport();
    if (from < 0 || !isVisible()) {
        QTableView::doItemsLayout();
        return;
    }
    // The view's own layout is the geometries, then a paint of the whole
    // viewport. Here the geometries alone, with updates left on: what they
    // change on screen (a scroll bar that comes or goes, the viewport's size)
    // is painted as always, and rows that they move, without a scroll, have
    // their pixels moved as a scroll moves them.
    const QSize size = port->size();
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    const int top0 = verticalHeader()->offset();
    const int left0 = horizontalHeader()->offset();
    updateGeometries();
    if (!verticalHeader()->updatesEnabled()) {
        verticalHeader()->setUpdatesEnabled(true);
    }
    if (port->size() != size || verticalScrollBar()->value() != vertical ||
        horizontalScrollBar()->value() != horizontal) {
        port->update();
        return;
    }
    // A scroll bar at its end keeps the last row at the bottom of the view;
    // the rows may move by less than a row without the bar's value changing.
    const int dy = top0 - verticalHeader()->offset();
    const int dx = isRightToLeft() ? horizontalHeader()->offset() - left0 : left0 - horizontalHeader()->offset();
    if (dx != 0 || dy != 0) {
        port->scroll(dx, dy);
    }
    const int rows = model_->rowCount({});
    int top = 0;
    if (from < rows) {
        top = rowViewportPosition(from);
    } else if (rows > 0) {
        top = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    }
    top = std::max(top, 0);
    if (top < port->height()) {
        port->update(QRect(0, top, port->width(), port->height() - top));
    }
}

void BasketTable::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
    }
    QTableView::paintEvent(event);
}

void BasketTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitLastColumn();
}

bool BasketTable::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::LayoutDirectionChange:
            // The next layout has another cause than rows that came or went.
            movedFrom_ = -1;
            break;
        default: break;
    }
    if (event->type() != QEvent::KeyPress) {
        return QTableView::event(event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (onTypedKey_) {
        auto hook = onTypedKey_;
        QPointer<BasketTable> self = this;
        hook(key);
        if (self.isNull()) {
            return true;
        }
    }
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) {
        // Tab moves the focus on (QWidget::event); other keys reach keyPressEvent.
        QTableView::event(event);
    }
    event->accept();
    return true;
}

}  // namespace ecran::panier
