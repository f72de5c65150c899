#pragma once

#include <functional>
#include <utility>

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QTableView>

class QKeyEvent;

namespace ecran::widgets {

// What one cell shows.
struct Cell {
    QString Text;
    bool Bold = false;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
};

// The table's actions: its size (rows, columns), the cell template (how a new
// cell looks before it is filled) and the filling of a cell.
using TableLength = std::function<std::pair<int, int>()>;
using TableCreateCell = std::function<Cell()>;
using TableUpdateCell = std::function<void(int row, int column, Cell& cell)>;
using TableKeyHook = std::function<void(QKeyEvent*)>;

class CustomTable;

// The model of a CustomTable: asks the table's actions for everything it shows.
class TableModel : public QAbstractTableModel {
public:
    TableModel(TableLength length, TableCreateCell create, TableUpdateCell update, QObject* parent);
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetHeaders(QStringList headers) { headers_ = std::move(headers); }
    // Asks the actions again: size and every cell.
    void Reload();
    // The cells of a row changed, from first to last column: they are asked
    // again when drawn, the rest of the table (its size, its header) stays.
    void CellsChanged(int row, int first, int last);
    // The cell as the actions fill it.
    Cell CellAt(int row, int column) const;

private:
    TableLength length_;
    TableCreateCell create_;
    TableUpdateCell update_;
    QStringList headers_;
    std::pair<int, int> size_{0, 0};
};

// A table whose key presses are seen by a hook before its own key handling.
class CustomTable : public QTableView {
public:
    CustomTable(TableLength length, TableCreateCell create, TableUpdateCell update, TableKeyHook onTypedKey = nullptr,
                QWidget* parent = nullptr);

    void SetOnTypedKey(TableKeyHook hook) { onTypedKey_ = std::move(hook); }
    // The hook, then the table's own key handling.
    void TypedKey(QKeyEvent* event);

    void SetHeaders(const QStringList& headers);
    // Runs when a cell is selected, by the pointer or by Select.
    void SetOnSelected(std::function<void(int row, int column)> action) { onSelected_ = std::move(action); }
    // Selects a cell and reports it to the OnSelected action.
    void Select(int row, int column);
    // Asks the actions again and redraws.
    void Refresh();
    // Redraws the cells of a row from first to last column, asking the
    // actions again for them only.
    void RefreshCells(int row, int first, int last);
    TableModel* Model() const { return model_; }

protected:
    bool event(QEvent* event) override;

private:
    TableModel* model_;
    TableKeyHook onTypedKey_;
    std::function<void(int, int)> onSelected_;
};

CustomTable* NewCustomTable(TableLength length, TableCreateCell create, TableUpdateCell update,
                            TableKeyHook onTypedKey = nullptr);

}  // namespace ecran::widgets
