#include "screens/panier/baskettable.h"

#include <algorithm>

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
