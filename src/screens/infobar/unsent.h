#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QTableView>

#include "core/vente/model.h"

namespace infobar {

// The unsent sales as a table of five columns: "Ticket", "Date", "Montant",
// "Marchand", "N° client". The texts are made when a cell is drawn, so a list
// of thousands of sales opens at once.
class UnsentModel : public QAbstractTableModel {
public:
    UnsentModel(std::vector<vente::Model> ventes, QObject* parent);

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text of a cell.
    static QString Text(const vente::Model& v, int column);

private:
    std::vector<vente::Model> ventes_;
};

// The view of an UnsentModel. The columns take their usual widths (115, 210,
// 115, 115, 115) and fill the view's width, never wider: in a narrower view
// they shrink towards the width of their title and longest text, and the view
// is never narrower than that, so every column shows whole without a sideways
// scroll.
class UnsentTable : public QTableView {
public:
    explicit UnsentTable(std::vector<vente::Model> ventes, QWidget* parent = nullptr);

    static constexpr int kWidths[] = {115, 210, 115, 115, 115};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitColumns();
    int minimums_[5] = {};
};

}  // namespace infobar
