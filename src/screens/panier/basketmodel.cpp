/*
 * Holds the rows shown by a Qt table view and turns a new list of basket lines into row signals.
 * Update receives rows whose texts are already made, matches them with rows_ by line pointer and
 * edits rows_ between Qt's begin and end calls, while data and Text only read the stored strings.
 * The bold row is a plain row number kept apart from the rows: Update does not shift it, so it
 * follows a line only through SetBoldRow.
 */
#include "screens/panier/basketmodel.h"

#include <algorithm>
#include <unordered_set>

#include <QFont>

namespace ecran::panier {

namespace {

// Same order as the texts LineTexts returns, since a column number indexes both. headerData
// decodes these as UTF-8 because of the accents.
const std::array<const char*, kBasketColumns> kHeaders = {"Code",      "Article", "Qté",    "Prix Réel",
                                                          "Particip.", "Remisé",  "Montant"};

}  // namespace

BasketModel::BasketModel(QObject* parent) : QAbstractTableModel(parent) {}

int BasketModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and a table's cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BasketModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kBasketColumns;
}

QString BasketModel::Text(int row, int column) const {
    // The casts below need this check: -1 turned into size_t would be a huge index.
    if (row < 0 || row >= Rows() || column < 0 || column >= kBasketColumns) {
        return {};
    }
    return rows_[static_cast<size_t>(row)].texts[static_cast<size_t>(column)];
}

QVariant BasketModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole: return Text(index.row(), index.column());
        case Qt::FontRole: {
            if (index.row() != boldRow_) {
                return {};
            }
            QFont font;
            font.setBold(true);
            return font;
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
    }
}

QVariant BasketModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kBasketColumns) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(kHeaders[static_cast<size_t>(section)]);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

void BasketModel::Update(std::vector<BasketRow> next) {
    // Raw pointers are enough as keys: rows_ and next both hold their lines while the sets are
    // filled, so two different lines cannot share an address.
    std::unordered_set<const metier::Produit*> inNext;
    std::unordered_set<const metier::Produit*> inOld;
    inNext.reserve(next.size());
    inOld.reserve(rows_.size());
    for (const auto& r : next) {
        inNext.insert(r.line.get());
    }
    for (const auto& r : rows_) {
        inOld.insert(r.line.get());
    }
    // Both lists follow the basket's order: one pass from the top removes the
    // rows that went, inserts those that came and rewrites those that changed.
    int firstChanged = -1;
    int lastChanged = -1;
    size_t i = 0;
    size_t j = 0;
    while (i < rows_.size() || j < next.size()) {
        if (i < rows_.size() && j < next.size() && rows_[i].line == next[j].line) {
            // Taken even when the texts are equal: a field can change without showing, such as a
            // percentage while amounts are displayed, and SameInputs needs the latest values.
            rows_[i].inputs = std::move(next[j].inputs);
            if (rows_[i].texts != next[j].texts) {
                rows_[i].texts = std::move(next[j].texts);
                const int r = static_cast<int>(i);
                // Rows above i are final, so the recorded numbers stay right despite later
                // insertions and removals. Changes in rows 2 and 5 become the single range 2 to 5.
                firstChanged = firstChanged < 0 ? r : std::min(firstChanged, r);
                lastChanged = std::max(lastChanged, r);
            }
            ++i;
            ++j;
        } else if (i < rows_.size() && !inNext.contains(rows_[i].line.get())) {
            // Neighbouring lines that went are removed in one step. From A B C D to A D, i is 1
            // and end is 3: rows 1 to 2 are announced (Qt's last row is inclusive) and i stays at
            // 1, where D now stands.
            size_t end = i + 1;
            while (end < rows_.size() && !inNext.contains(rows_[end].line.get())) {
                ++end;
            }
            beginRemoveRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i),
                        rows_.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
        } else if (j < next.size() && !inOld.contains(next[j].line.get())) {
            size_t end = j + 1;
            while (end < next.size() && !inOld.contains(next[end].line.get())) {
                ++end;
            }
            // From A B to A B C D, i and j are 2 and end is 4: rows 2 to 3 are announced, then
            // both indexes move to 4.
            const int first = static_cast<int>(i);
            beginInsertRows({}, first, first + static_cast<int>(end - j) - 1);
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i),
                         std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(j)),
                         std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
            endInsertRows();
            i += end - j;
            j = end;
        } else {
            // The same lines in another order: no basket change does that, but
            // the rows must still show the lines as they are.
            beginResetModel();
            rows_ = std::move(next);
            endResetModel();
            ++resets_;
            return;
        }
    }
    // Sent after the pass, when the row numbers match the final list; -1 means that no kept row
    // changed its texts.
    if (firstChanged >= 0) {
        emit dataChanged(index(firstChanged, 0), index(lastChanged, kBasketColumns - 1));
    }
}

void BasketModel::SetBoldRow(int row) {
    if (row == boldRow_) {
        return;
    }
    const int previous = boldRow_;
    // Stored before the signals, because a view may ask data for the font as soon as it receives
    // them. The previous row may lie past the end after a removal, hence the range check below.
    boldRow_ = row;
    for (int r : {previous, row}) {
        if (r >= 0 && r < Rows()) {
            emit dataChanged(index(r, 0), index(r, kBasketColumns - 1), {Qt::FontRole});
        }
    }
}

}  // namespace ecran::panier
