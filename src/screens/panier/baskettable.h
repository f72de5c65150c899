#pragma once

#include <functional>

#include <QTableView>

class QKeyEvent;

namespace ecran::panier {

class BasketModel;

// The basket table: a view of the BasketModel whose key presses are seen by a
// hook before its own key handling. Up and Down are the hook's alone (the hook
// moves the selected line), so a key never moves the selection twice.
class BasketTable : public QTableView {
public:
    explicit BasketTable(QWidget* parent = nullptr);

    BasketModel* Model() const { return model_; }
    void SetOnTypedKey(std::function<void(QKeyEvent*)> hook) { onTypedKey_ = std::move(hook); }
    // Runs when a row is selected, by the pointer or by Select.
    void SetOnSelected(std::function<void(int row)> action) { onSelected_ = std::move(action); }
    // Selects the row (none when it is outside the rows), brings it into view and
    // reports it to the OnSelected action.
    void Select(int row);
    // "Montant", the last column, takes the room the others leave in the view
    // (at least LastColumnMinimum), so that the columns fit without a
    // horizontal scroll bar when the view is a little narrower than their
    // widths assume.
    void FitLastColumn();
    // The width the columns share: the view's, less the vertical scroll bar's
    // even while it is hidden.
    int Room() const;
    // The narrowest "Montant": its whole title, and never below kMinLastColumn.
    int LastColumnMinimum() const;
    static constexpr int kMinLastColumn = 70;

    // After rows came or went, and nothing else asked for a layout: the rows
    // above the first of them keep their pixels (moved along when the view
    // scrolls), the rows from there down are painted again.
    void doItemsLayout() override;
    void reset() override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void RowsMovedFrom(int row);

    BasketModel* model_;
    // The first row whose place changed since the last layout; -1 when the
    // next layout has other causes (it then paints the whole view).
    int movedFrom_ = -1;
    std::function<void(QKeyEvent*)> onTypedKey_;
    std::function<void(int)> onSelected_;
};

}  // namespace ecran::panier
