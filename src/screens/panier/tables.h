#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace ecran::widgets {
class CustomEntry;
class CustomTable;
}  // namespace ecran::widgets

namespace ecran::panier {

class BasketTable;

// The filter entry under the basket table and its clear button.
struct searchFilterZone {
    widgets::CustomEntry* Entry = nullptr;
    QPushButton* NoFilterButton = nullptr;
};

// The basket table, the information table, the tension banner and the filter
// zone, built once on the first showing of the basket screen.
struct tableUI {
    BasketTable* Panier = nullptr;
    widgets::CustomTable* Infos = nullptr;
    QWidget* panierContainer = nullptr;
    QWidget* infosContainer = nullptr;
    searchFilterZone SearchZone;
    QLabel* InfoLabel = nullptr;
    QWidget* filterZone = nullptr;
    // The selected line: an index into the visible lines, -1 for none.
    int SelectedRow = -1;
    // The stored line (VenteDID) of the line selected last, none when none was:
    // the selection follows it where the rows change under the index (a reload
    // makes the lines new records and drops the filter; the filter's end shows
    // every line again).
    std::optional<int64_t> SelectedLine;
    QFrame* TensionBanner = nullptr;
    QLabel* tensionBannerTitle = nullptr;
    QLabel* tensionBannerDetail = nullptr;
};

// None until the tables are first built. GUI thread.
extern tableUI* Tables;

// The width of the basket table's column "Article" and twice the width of the
// information table's columns "Catégorie" and "Nom".
int ArticleColWidth();
int InfoBigColWidth();

// Builds the tables on the first call; later calls rebuild both tables and the
// banner from the current client's basket and empty the filter. Gives the basket
// block and the information block.
struct TableBlocks {
    QWidget* panier = nullptr;
    QWidget* infos = nullptr;
};
TableBlocks GetTables();

// The basket table's rows from the visible lines (changed in place).
void updateTablePanier();
// Selects again the line selected last (SelectedLine) at its row among the
// visible lines now; when it is no longer there, or none was selected, the last
// visible line, as for a new basket.
void ReselectLine();
// The row among the visible lines of the line selected last; SelectedRow when
// none was selected or it is no longer there.
int SelectedLineRow();
// The information row from the selected line.
void updateTableInfos();
// Shows the banner while the current basket holds a tension alert.
void updateTensionBanner();
// The flexible column widths for a canvas of that width, for the tables given:
// the first estimate, before the tables are laid out.
void UpdateColsWidth(int canvasWidth, BasketTable* panier, widgets::CustomTable* infos);
// The flexible column widths from the tables' own widths: "Article" takes the
// room the basket table's other columns leave (at least kArticleFloor), so
// that the columns fill the view and "Montant" shows its whole title;
// "Catégorie" and "Nom" share the information table's room beside its three
// fixed columns (at least 160 each). The names are cut again when a width
// changes. Runs whenever a table's view changes width; nothing before the
// tables exist.
void FitColsToTables();
inline constexpr int kArticleFloor = 100;
// FitColsToTables (the status bar's "Actualiser l'affichage").
void ResizeTables();
// The five texts of the information row as shown.
std::array<QString, 5> InfoRow();

}  // namespace ecran::panier
