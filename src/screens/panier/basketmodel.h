#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "core/metier/records.h"
#include "screens/panier/celltexts.h"

namespace ecran::panier {

// The basket table's seven columns.
inline constexpr int kBasketColumns = 7;

// One visible basket line with the texts computed for it and the fields of
// the line they were computed from.
struct BasketRow {
    std::shared_ptr<const metier::Produit> line;  // identity of the row (the basket's line object)
    std::array<QString, kBasketColumns> texts;
    LineInputs inputs;
};

// The basket table's rows. Update compares the new visible lines with the rows
// shown, by line identity, and inserts, removes or changes rows in place, so that
// the view keeps its selection and scroll position and only changed rows redraw.
class BasketModel : public QAbstractTableModel {
public:
    explicit BasketModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Update(std::vector<BasketRow> rows);
    // The row drawn in bold (the selected line); -1 for none.
    void SetBoldRow(int row);
    int BoldRow() const { return boldRow_; }
    // The texts shown in a cell; empty outside the rows.
    QString Text(int row, int column) const;
    int Rows() const { return static_cast<int>(rows_.size()); }
    // The rows shown, in order.
    const std::vector<BasketRow>& RowsShown() const { return rows_; }

    // How many times Update had to rebuild the whole model (lines reordered).
    int Resets() const { return resets_; }

private:
    std::vector<BasketRow> rows_;
    int boldRow_ = -1;
    int resets_ = 0;
};

}  // namespace ecran::panier
