#include "screens/panier/tables.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cfg/preferences.h"
#include "core/metier/state.h"
#include "screens/panier/basketmodel.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/celltexts.h"
#include "screens/panier/filter.h"
#include "screens/panier/keys.h"
#include "screens/panier/state.h"
#include "screens/style/theme.h"
#include "screens/widgets/background.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/table.h"
#include "screens/widgets/textdelegate.h"

namespace ecran::panier {

tableUI* Tables = nullptr;

namespace {

int articleColWidth = 200;
int infoBigColWidth = 160;
std::array<QString, 5> infoTexts;

const QStringList kHeadersInfos = {QStringLiteral("Code"), QStringLiteral("Catégorie"), QStringLiteral("Nom"),
                                   QStringLiteral("DLC/DLUO"), QStringLiteral("Stock")};

// The preferences as read at the last rebuild of the basket table: the
// information row follows the same ones (each read opens two files).
TextSettings lastSettings{};
bool settingsRead = false;
// The settings the basket rows' texts were made under.
std::optional<TextSettings> rowsSettings;

TextSettings Settings() {
    TextSettings s;
    s.fontSize = cfg::GetFontSize();
    s.remisePourcent = cfg::IsRemisePourcent();
    s.articleWidth = articleColWidth;
    s.infoBigWidth = infoBigColWidth;
    lastSettings = s;
    settingsRead = true;
    return s;
}

TextSettings LastSettings() {
    if (!settingsRead) {
        return Settings();
    }
    TextSettings s = lastSettings;
    s.articleWidth = articleColWidth;
    s.infoBigWidth = infoBigColWidth;
    return s;
}

int Padding() {
    return static_cast<int>(style::Current().Size("padding"));
}

// The current selection in the view, without running the selection action.
void ShowSelection() {
    auto* view = Tables->Panier;
    const QModelIndex index = view->Model()->index(Tables->SelectedRow, 0);
    if (!index.isValid()) {
        view->selectionModel()->clear();
        return;
    }
    if (view->selectionModel()->currentIndex().row() != index.row() ||
        !view->selectionModel()->isRowSelected(index.row(), {})) {
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// The stored line of the visible line at that row; none outside the lines.
std::optional<int64_t> LineAt(int row) {
    const auto lines = VisibleLines();
    if (row < 0 || row >= static_cast<int>(lines.size()) || !lines[static_cast<size_t>(row)]) {
        return std::nullopt;
    }
    return lines[static_cast<size_t>(row)]->VenteDID;
}

// The row among the visible lines of the line selected last; -1 when none was
// selected or it is no longer there.
int RowOfSelectedLine() {
    return Tables->SelectedLine ? VisibleRowOf(*Tables->SelectedLine) : -1;
}

// Selects that row of the visible lines (-1: none) with its line.
void SelectRow(int row) {
    Tables->SelectedRow = row;
    Tables->SelectedLine = LineAt(row);
    Tables->Panier->Model()->SetBoldRow(row);
    Tables->Panier->Select(row);
    updateTableInfos();
}

// The client whose basket the tables showed last. Held weakly, and compared by
// its control block, so that a client made where a gone one was is another.
std::weak_ptr<metier::Client> shownClient;

// A basket shown for another client than the last (a new sale, a sale taken
// back from the waiting list, the first showing after a start) selects its own
// last line, as after an add, or none when it is empty: a selection never
// outlives its basket. Shown again for the same client (back from the payment
// screen, a menu action), the basket keeps its selected line, wherever the
// reload and the filter's end put it.
void SelectForShownClient() {
    const std::shared_ptr<metier::Client> client = metier::CurrentClient.load();
    if (!client) {
        return;
    }
    if (!shownClient.owner_before(client) && !client.owner_before(shownClient)) {
        ReselectLine();
        return;
    }
    shownClient = client;
    SelectRow(static_cast<int>(VisibleLines().size()) - 1);
}

void OnSelected(int row) {
    Tables->SelectedRow = row;
    Tables->SelectedLine = LineAt(row);
    updateTableInfos();
    Tables->Panier->Model()->SetBoldRow(row);
}

// Fits the columns again whenever a table's view changes width.
class ViewResizeWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            FitColsToTables();
        }
        return QObject::eventFilter(watched, event);
    }
};

void createTensionBanner() {
    auto* banner = new QFrame();
    banner->setObjectName(QStringLiteral("tensionBanner"));
    auto* col = new QVBoxLayout(banner);
    const int pad = Padding();
    col->setContentsMargins(pad, pad, pad, pad);
    auto* title = new QLabel();
    title->setObjectName(QStringLiteral("tensionTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* detail = new QLabel();
    detail->setObjectName(QStringLiteral("tensionDetail"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    col->addWidget(title);
    col->addWidget(detail);
    banner->hide();
    Tables->TensionBanner = banner;
    Tables->tensionBannerTitle = title;
    Tables->tensionBannerDetail = detail;
}

void createTables() {
    Tables = new tableUI();
    Tables->SelectedRow = -1;

    auto* basket = new BasketTable();
    basket->setColumnWidth(0, 140);
    for (int c = 1; c < kBasketColumns; ++c) {
        basket->setColumnWidth(c, 90);
    }
    basket->setColumnWidth(2, 70);
    basket->SetOnSelected(OnSelected);
    basket->SetOnTypedKey([](QKeyEvent* e) { handleKeys(e, {}); });
    TypingGoesToCodeEntry(basket);
    Tables->Panier = basket;

    auto* infos = widgets::NewCustomTable(
        [] {
            return std::pair<int, int>{1, 5};
        },
        [] { return widgets::Cell{}; },
        [](int, int column, widgets::Cell& cell) { cell.Text = infoTexts[static_cast<size_t>(column)]; },
        [](QKeyEvent* e) { handleKeys(e, {}); });
    infos->setObjectName(QStringLiteral("infosTable"));
    TypingGoesToCodeEntry(infos);
    infos->setItemDelegate(new widgets::KeptTextDelegate(infos));
    infos->SetHeaders(kHeadersInfos);
    infos->setShowGrid(false);
    // "Stock" reaches the right edge (never narrower than its width).
    infos->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < 5; ++c) {
        infos->setColumnWidth(c, 120);
    }
    infos->setColumnWidth(0, 160);
    infos->setSelectionMode(QAbstractItemView::NoSelection);
    // One row, always whole: the header and that row, no scroll bars.
    infos->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infos->setFixedHeight(infos->horizontalHeader()->sizeHint().height() +
                          infos->verticalHeader()->defaultSectionSize() + 2 * infos->frameWidth() + 2);
    Tables->Infos = infos;
    UpdateColsWidth(Bound().canvas ? Bound().canvas->width() : 0, basket, infos);
    auto* watch = new ViewResizeWatch(basket);
    basket->viewport()->installEventFilter(watch);
    infos->viewport()->installEventFilter(watch);

    updateTablePanier();

    Tables->SearchZone = createSearchFilterZone();
    Tables->InfoLabel = new QLabel();
    Tables->InfoLabel->setObjectName(QStringLiteral("infoLabel"));
    createTensionBanner();
    updateTensionBanner();

    // Filter zone: the entry with its clear button, then the notice label.
    auto* filter = new widgets::Background(0);
    filter->setObjectName(QStringLiteral("filterZone"));
    auto* grid = new QGridLayout(filter);
    const int pad = Padding();
    grid->setContentsMargins(pad, pad, pad, pad);
    auto* entryRow = new QWidget();
    auto* entryLayout = new QHBoxLayout(entryRow);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    entryLayout->addWidget(Tables->SearchZone.Entry, 1);
    Tables->SearchZone.NoFilterButton->setFixedSize(40, 40);
    entryLayout->addWidget(Tables->SearchZone.NoFilterButton);
    grid->addWidget(entryRow, 0, 0);
    grid->addWidget(Tables->InfoLabel, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    Tables->filterZone = filter;

    auto* panierBlock = new QWidget();
    panierBlock->setObjectName(QStringLiteral("panierBlock"));
    auto* col = new QVBoxLayout(panierBlock);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(pad);
    col->addWidget(Tables->TensionBanner);
    col->addWidget(basket, 1);
    col->addWidget(filter);
    Tables->panierContainer = panierBlock;

    auto* infosBlock = new widgets::Background(0);
    infosBlock->setObjectName(QStringLiteral("infosBlock"));
    auto* infosLayout = new QVBoxLayout(infosBlock);
    infosLayout->setContentsMargins(pad, pad, pad, pad);
    infosLayout->addWidget(infos);
    Tables->infosContainer = infosBlock;
}

}  // namespace

int ArticleColWidth() {
    return articleColWidth;
}

int InfoBigColWidth() {
    return infoBigColWidth;
}

TableBlocks GetTables() {
    if (!Tables) {
        createTables();
    } else {
        updateTablePanier();
        updateTableInfos();
        updateTensionBanner();
        updateSearchZone();
        Tables->panierContainer->update();
        Tables->infosContainer->update();
    }
    SelectForShownClient();
    return {Tables->panierContainer, Tables->infosContainer};
}

void UpdateColsWidth(int canvasWidth, BasketTable* panier, widgets::CustomTable* infos) {
    if (panier) {
        articleColWidth = std::max(canvasWidth - 570 - 480, 200);
        panier->setColumnWidth(1, articleColWidth);
        panier->FitLastColumn();
    }
    if (infos) {
        infoBigColWidth = canvasWidth - 400 - 480;
        if (infoBigColWidth / 2 < 160) {
            infoBigColWidth = 320;
        }
        infos->setColumnWidth(1, infoBigColWidth / 2);
        infos->setColumnWidth(2, infoBigColWidth / 2);
    }
}

void FitColsToTables() {
    if (!Tables || !Tables->Panier || !Tables->Infos) {
        return;
    }
    BasketTable* basket = Tables->Panier;
    int others = 0;
    for (int c = 0; c < kBasketColumns - 1; ++c) {
        if (c != 1) {
            others += basket->columnWidth(c);
        }
    }
    // "Article" takes what the others and a whole "Montant" title leave.
    const int article = std::max(kArticleFloor, basket->Room() - others - basket->LastColumnMinimum());
    int infoBig = Tables->Infos->viewport()->width() - 400;
    if (infoBig / 2 < 160) {
        infoBig = 320;
    }
    const bool changed = article != articleColWidth || infoBig != infoBigColWidth;
    articleColWidth = article;
    basket->setColumnWidth(1, article);
    basket->FitLastColumn();
    infoBigColWidth = infoBig;
    Tables->Infos->setColumnWidth(1, infoBig / 2);
    Tables->Infos->setColumnWidth(2, infoBig / 2);
    if (changed) {
        // The names are cut to the new widths.
        updateTablePanier();
        updateTableInfos();
    }
}

void ResizeTables() {
    FitColsToTables();
}

void updateTablePanier() {
    if (!Tables) {
        return;
    }
    const auto lines = VisibleLines();
    const TextSettings s = Settings();
    BasketModel* model = Tables->Panier->Model();
    // A line shown already, unchanged and under the same settings, keeps its
    // texts: only new or changed lines are formatted and fitted again.
    const std::vector<BasketRow>& shown = model->RowsShown();
    const bool sameSettings = rowsSettings && *rowsSettings == s;
    std::unordered_map<const metier::Produit*, size_t> shownAt;
    auto find = [&](size_t j, const metier::Produit* line) -> const BasketRow* {
        if (j < shown.size() && shown[j].line.get() == line) {
            return &shown[j];
        }
        if (shownAt.empty()) {
            for (size_t k = 0; k < shown.size(); ++k) {
                shownAt.emplace(shown[k].line.get(), k);
            }
        }
        auto it = shownAt.find(line);
        return it == shownAt.end() ? nullptr : &shown[it->second];
    };
    std::vector<BasketRow> rows;
    rows.reserve(lines.size());
    for (const auto& line : lines) {
        if (!line) {
            continue;
        }
        const BasketRow* before = sameSettings ? find(rows.size(), line.get()) : nullptr;
        if (before && SameInputs(before->inputs, *line)) {
            rows.push_back(*before);
        } else {
            rows.push_back(BasketRow{line, LineTexts(*line, s), InputsOf(*line)});
        }
    }
    rowsSettings = s;
    model->Update(std::move(rows));
    model->SetBoldRow(Tables->SelectedRow);
    ShowSelection();
}

void ReselectLine() {
    if (!Tables) {
        return;
    }
    const int row = RowOfSelectedLine();
    SelectRow(row >= 0 ? row : static_cast<int>(VisibleLines().size()) - 1);
}

int SelectedLineRow() {
    if (!Tables) {
        return -1;
    }
    const int row = RowOfSelectedLine();
    return row >= 0 ? row : Tables->SelectedRow;
}

void updateTableInfos() {
    if (!Tables) {
        return;
    }
    const auto lines = VisibleLines();
    const int row = Tables->SelectedRow;
    std::array<QString, 5> next;
    if (row >= 0 && row < static_cast<int>(lines.size()) && lines[static_cast<size_t>(row)]) {
        next = InfoTexts(*lines[static_cast<size_t>(row)], LastSettings());
    }
    // Only the cells whose text changed are drawn again; the table's size
    // and header stay.
    int first = -1;
    int last = -1;
    for (int c = 0; c < static_cast<int>(next.size()); ++c) {
        if (next[static_cast<size_t>(c)] != infoTexts[static_cast<size_t>(c)]) {
            first = first < 0 ? c : first;
            last = c;
        }
    }
    infoTexts = std::move(next);
    if (first >= 0) {
        Tables->Infos->RefreshCells(0, first, last);
    }
}

std::array<QString, 5> InfoRow() {
    return infoTexts;
}

void updateTensionBanner() {
    if (!Tables || !Tables->TensionBanner) {
        return;
    }
    auto client = metier::CurrentClient.load();
    std::shared_ptr<metier::TensionAlert> alert;
    if (client && client->Panier) {
        alert = client->Panier->TensionAlert;
    }
    if (alert) {
        // The theme in force now: it may have changed since the last showing.
        const QColor error = style::CurrentColor("error");
        Tables->TensionBanner->setStyleSheet(
            QStringLiteral("QFrame#tensionBanner { background-color: %1; border-radius: 5px; }"
                           "QLabel { color: white; background: transparent; }")
                .arg(error.name(QColor::HexArgb)));
        QFont font = Tables->tensionBannerTitle->font();
        font.setBold(true);
        font.setPixelSize(static_cast<int>(cfg::GetFontSize()) + 4);
        Tables->tensionBannerTitle->setFont(font);
        Tables->tensionBannerTitle->setText(QStringLiteral("⚠ SOUS TENSION — ") +
                                            QString::fromStdString(alert->ProduitNom));
        QFont detail = Tables->tensionBannerDetail->font();
        detail.setPixelSize(static_cast<int>(style::Current().Size("text")));
        Tables->tensionBannerDetail->setFont(detail);
        Tables->tensionBannerDetail->setText(QString::fromStdString(alert->Detail()));
        Tables->TensionBanner->show();
    } else {
        Tables->TensionBanner->hide();
    }
    Tables->TensionBanner->update();
}

}  // namespace ecran::panier
