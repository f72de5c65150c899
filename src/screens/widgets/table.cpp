/*
 * Shows a table whose size and cells come from callbacks rather than stored data. The model keeps
 * only the headers and the last size it was given, and CellAt builds a cell afresh each time the
 * view asks. Reload takes a new size within a model reset, while CellsChanged announces part of
 * one row. The view's Refresh wraps Reload to bring the current cell back, and key presses pass
 * through a hook before QTableView handles them.
 */
#include "screens/widgets/table.h"

#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>

namespace ecran::widgets {

TableModel::TableModel(TableLength length, TableCreateCell create, TableUpdateCell update, QObject* parent)
    : QAbstractTableModel(parent), length_(std::move(length)), create_(std::move(create)), update_(std::move(update)) {
    // The size is cached so that it changes only within Reload, where the view is told; a
    // different answer from length_ goes unnoticed until then.
    if (length_) {
        size_ = length_();
    }
}

int TableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table. A negative count from
    // the callback becomes 0.
    return parent.isValid() ? 0 : std::max(0, size_.first);
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, size_.second);
}

// Both callbacks run again for each role, so drawing one cell calls them for its text, its font
// and its alignment; they should be cheap and give consistent answers.
Cell TableModel::CellAt(int row, int column) const {
    Cell cell = create_ ? create_() : Cell{};
    if (update_) {
        update_(row, column, cell);
    }
    return cell;
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole: return CellAt(index.row(), index.column()).Text;
        case Qt::FontRole: {
            QFont font;
            font.setBold(CellAt(index.row(), index.column()).Bold);
            return font;
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(CellAt(index.row(), index.column()).Align);
        default: return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size()) {
        return headers_[section];
    }
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

void TableModel::Reload() {
    // The size must change between begin and end: the view then drops its indexes and selection
    // instead of using ones that no longer fit.
    beginResetModel();
    size_ = length_ ? length_() : std::pair<int, int>{0, 0};
    endResetModel();
}

void TableModel::CellsChanged(int row, int first, int last) {
    // A range that does not fit is dropped whole, not clipped: with 3 columns, first 1 and last 3
    // announces nothing.
    if (row < 0 || row >= rowCount({}) || first < 0 || last < first || last >= columnCount({})) {
        return;
    }
    emit dataChanged(index(row, first), index(row, last));
}

CustomTable::CustomTable(TableLength length, TableCreateCell create, TableUpdateCell update, TableKeyHook onTypedKey,
                         QWidget* parent)
    : QTableView(parent),
      model_(new TableModel(std::move(length), std::move(create), std::move(update), this)),
      onTypedKey_(std::move(onTypedKey)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // Lets Tab leave the table instead of stepping from cell to cell.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(36);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(30);
    // Only clicks are connected: moving with the arrow keys changes the current cell without
    // running the action.
    QObject::connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && onSelected_) {
            auto action = onSelected_;
            action(index.row(), index.column());
        }
    });
}

void CustomTable::SetHeaders(const QStringList& headers) {
    model_->SetHeaders(headers);
    // Storing the headers signals nothing to the view, so a reset makes it read them. Unlike
    // Refresh, this does not restore the current cell.
    model_->Reload();
}

void CustomTable::Select(int row, int column) {
    const QModelIndex index = model_->index(row, column);
    if (!index.isValid()) {
        return;
    }
    setCurrentIndex(index);
    // setCurrentIndex does not emit clicked, so the action is run here, and only once.
    if (onSelected_) {
        auto action = onSelected_;
        action(row, column);
    }
}

void CustomTable::Refresh() {
    // Taken before the reset, which clears the view's current index.
    const QModelIndex current = currentIndex();
    model_->Reload();
    // If the table shrank to 5 rows, a former current row 5 is gone and nothing is selected.
    // Restoring the selection does not run onSelected_.
    if (current.isValid() && current.row() < model_->rowCount({})) {
        selectionModel()->setCurrentIndex(model_->index(current.row(), current.column()),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    viewport()->update();
}

void CustomTable::RefreshCells(int row, int first, int last) {
    model_->CellsChanged(row, first, last);
}

void CustomTable::TypedKey(QKeyEvent* event) {
    if (onTypedKey_) {
        TableKeyHook hook = onTypedKey_;
        QPointer<CustomTable> self = this;
        hook(event);
        // The hook may have deleted the table, for instance by closing its screen.
        if (self.isNull()) {
            return;
        }
    }
    // Tab moves the focus on (QWidget::event); other keys reach keyPressEvent.
    QTableView::event(event);
    event->accept();
}

bool CustomTable::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        TypedKey(static_cast<QKeyEvent*>(event));
        // Reported as handled whatever the table did with it, so the key does not go on to the
        // parent widget.
        return true;
    }
    return QTableView::event(event);
}

CustomTable* NewCustomTable(TableLength length, TableCreateCell create, TableUpdateCell update,
                            TableKeyHook onTypedKey) {
    return new CustomTable(std::move(length), std::move(create), std::move(update), std::move(onTypedKey));
}

}  // namespace ecran::widgets
