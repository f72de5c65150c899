/*
 * Shows the unsent sales in a read-only table whose columns adapt to the room available.
 * UnsentModel owns the sales and makes a cell's text only when asked for it. UnsentTable creates
 * the model, measures the least width of each column once in its constructor, and from then on
 * FitColumns shares out the viewport's width at every resize. The minimums must therefore be
 * filled before the first FitColumns call.
 */
#include "screens/infobar/unsent.h"

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include "core/format/format.h"
#include "support/timeutil.h"

namespace infobar {

namespace {

// Also bounds the loops over kWidths and minimums_, which the header sizes at five by hand; a new
// column means changing them together, along with the cases in Text.
constexpr int kColumns = 5;

const char* const kHeaders[kColumns] = {"Ticket", "Date", "Montant", "Marchand", "N° client"};

}  // namespace

UnsentModel::UnsentModel(std::vector<vente::Model> ventes, QObject* parent)
    : QAbstractTableModel(parent), ventes_(std::move(ventes)) {}

// The table is flat: a valid parent is a cell, and cells have no children, so it gets 0 rows.
// columnCount follows the same rule.
int UnsentModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ventes_.size());
}

int UnsentModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// Roles other than the display text get an empty QVariant, which leaves fonts, colours and
// alignment to the view's defaults.
QVariant UnsentModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(ventes_.size())) {
        return {};
    }
    return Text(ventes_[static_cast<size_t>(index.row())], index.column());
}

QVariant UnsentModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumns) {
        return {};
    }
    return QString::fromUtf8(kHeaders[section]);
}

// Unknown columns give an empty string. It is static, so a text can be made without a model.
QString UnsentModel::Text(const vente::Model& v, int column) {
    switch (column) {
        case 0: return QString::number(v.Ticket);
        case 1: {
            const support::Civil c = v.Date.civil();
            // Hour, minute and second are padded to two digits with zeros, so 9 h 5 min 7 s reads
            // "09:05:07" and the dates keep one length.
            return QString::fromStdString(support::FormatDate(v.Date, support::DateLayout::DotsYYYY)) +
                   QStringLiteral(" %1:%2:%3")
                       .arg(c.hour, 2, 10, QLatin1Char('0'))
                       .arg(c.minute, 2, 10, QLatin1Char('0'))
                       .arg(c.second, 2, 10, QLatin1Char('0'));
        }
        case 2: return QString::fromStdString(format::FormatCentsToEuro(v.Total));
        case 3: return QString::fromStdString(format::FormatCentsToEuro(v.TotalReel));
        case 4: return QString::number(v.ClientID);
        default: return {};
    }
}

UnsentTable::UnsentTable(std::vector<vente::Model> ventes, QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("ventesTable"));
    // The view is the model's parent, so the two are destroyed together.
    auto* model = new UnsentModel(std::move(ventes), this);
    setModel(model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    setShowGrid(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The bar keeps its room, but shows a handle only when there is something
    // to scroll (a disabled bar draws none).
    QScrollBar* bar = verticalScrollBar();
    bar->setEnabled(false);
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int min, int max) { bar->setEnabled(max > min); });
    verticalHeader()->hide();
    // Rows of one height: the view never measures thousands of rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    // Fixed sections cannot be dragged by the user, which leaves the widths to FitColumns.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);

    // The narrowest each column may be: its whole title and its longest text
    // (the texts of a column differ only in their count of characters).
    const QFontMetrics metrics(font());
    // Room beside the text: the style's frame margin plus one pixel on both sides, and 6 to spare.
    // A style margin of 2 gives 2 * (2 + 1) + 6 = 12.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 6;
    int sum = 0;
    for (int c = 0; c < kColumns; ++c) {
        QString longest;
        for (int r = 0; r < model->rowCount({}); ++r) {
            QString text = model->index(r, c).data().toString();
            if (text.size() > longest.size()) {
                longest = std::move(text);
            }
            if (c == 1) {
                break;  // dates all have the same form
            }
        }
        // With no sales longest stays empty, and the title's width normally decides.
        minimums_[c] = std::max(horizontalHeader()->sectionSizeHint(c), metrics.horizontalAdvance(longest) + margins);
        sum += minimums_[c];
    }
    // The scroll bar and the frame take room outside the viewport, so they are added to keep the
    // viewport itself at least sum wide.
    setMinimumWidth(sum + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
    FitColumns();
}

void UnsentTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitColumns();
}

void UnsentTable::FitColumns() {
    // From the columns' minimums (t = 0) to their usual widths (t = 1) as the
    // room grows; the last column takes what is left, ending at the view's edge.
    int total = 0;
    int least = 0;
    for (int c = 0; c < kColumns; ++c) {
        // A minimum above the usual width replaces it, so total is never below least.
        total += std::max(kWidths[c], minimums_[c]);
        least += minimums_[c];
    }
    const int room = viewport()->width();
    // With minimums 60, 150, 70, 80, 80, least is 440 and total 670; a room of 555 gives t = 115 /
    // 230 = 0.5. When total equals least there is nothing to interpolate, and 1.0 avoids a
    // division by zero.
    const double t = total > least
                         ? std::clamp(static_cast<double>(room - least) / static_cast<double>(total - least), 0.0, 1.0)
                         : 1.0;
    int used = 0;
    for (int c = 0; c < kColumns - 1; ++c) {
        const int usual = std::max(kWidths[c], minimums_[c]);
        // The cast drops fractions: at t = 0.5, a minimum of 60 and a usual width of 115 give 60 +
        // 27 = 87.
        const int w = minimums_[c] + static_cast<int>(t * (usual - minimums_[c]));
        setColumnWidth(c, w);
        used += w;
    }
    // The last column also absorbs the pixels lost to rounding. In a room of 900 with usual
    // widths, the others use 555 and it gets 345.
    setColumnWidth(kColumns - 1, std::max(minimums_[kColumns - 1], room - used));
}

}  // namespace infobar
