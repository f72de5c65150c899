// The basket table, the information row, the tension banner and the totals box.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QWindow>

#include "core/metier/gate.h"
#include "core/metier/state.h"
#include "fixture.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/celltexts.h"
#include "screens/panier/codeentry.h"
#include "screens/panier/manager.h"
#include "screens/panier/tables.h"
#include "screens/panier/totals.h"
#include "screens/widgets/sizablelabel.h"
#include "screens/widgets/table.h"
#include "screensupport/wait.h"

namespace panier_test {
namespace {

using screensupport::WaitUntil;
namespace panier = ecran::panier;

using TablesTest = BasketTest;

std::string Label(ecran::widgets::SizableLabel* l) {
    return l->Text.toStdString();
}

TEST_F(TablesTest, ColumnWidthsFollowTheWindowWidth) {
    struct Case {
        int width, article, half;
    };
    for (const Case c : {Case{1270, 220, 195}, Case{1200, 200, 160}, Case{1100, 200, 160}}) {
        panier::UpdateColsWidth(c.width, panier::Tables->Panier, panier::Tables->Infos);
        EXPECT_EQ(panier::Tables->Panier->columnWidth(1), c.article) << c.width;
        EXPECT_EQ(panier::Tables->Infos->columnWidth(1), c.half) << c.width;
        EXPECT_EQ(panier::Tables->Infos->columnWidth(2), c.half) << c.width;
    }
    EXPECT_EQ(panier::Tables->Panier->columnWidth(0), 140);
    EXPECT_EQ(panier::Tables->Panier->columnWidth(2), 70);
    EXPECT_EQ(panier::Tables->Panier->columnWidth(3), 90);
    EXPECT_EQ(panier::Tables->Infos->columnWidth(0), 160);
    EXPECT_EQ(panier::Tables->Infos->columnWidth(3), 120);
    // Back to the widths the tables' own widths give, as the screen keeps them.
    panier::FitColsToTables();
}

// The widths follow the tables' own widths, at every resize of the window and
// on the status bar's "Actualiser l'affichage": "Article" takes the room the
// other columns leave, the columns fill the view without a horizontal scroll
// bar, "Montant" shows its whole title, "Catégorie" and "Nom" share the
// information table's room, and the names are cut to the new widths.
TEST_F(TablesTest, ColumnWidthsFollowTheTablesWidth) {
    const std::string name = "Compote pomme-poire sans sucres ajoutés 4 x 100 g";
    AddProduit(12, name, "pom", 350, 299, false);
    Scan("pom");
    auto* basket = panier::Tables->Panier;
    auto* infos = panier::Tables->Infos;
    const QSize before = window->size();
    int narrower = 0;
    for (const int width : {1270, 1366, 1920, 1200}) {
        SCOPED_TRACE(width);
        window->resize(width, before.height());
        screensupport::ProcessEvents();
        int sum = 0;
        for (int c = 0; c < 7; ++c) {
            sum += basket->columnWidth(c);
        }
        EXPECT_EQ(sum, basket->Room());
        EXPECT_EQ(basket->columnWidth(1), panier::ArticleColWidth());
        EXPECT_GE(basket->columnWidth(6), basket->horizontalHeader()->sectionSizeHint(6));
        EXPECT_EQ(basket->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(infos->columnWidth(1), std::max(160, (infos->viewport()->width() - 400) / 2));
        EXPECT_EQ(infos->columnWidth(2), infos->columnWidth(1));
        if (width == 1270) {
            narrower = basket->columnWidth(1);
            EXPECT_LT(Cell(0, 1).size(), name.size()) << "cut to the width";
        }
        if (width == 1366) {
            EXPECT_EQ(basket->columnWidth(1), narrower + 96);
        }
        if (width == 1920) {
            EXPECT_EQ(Cell(0, 1), name);
            EXPECT_EQ(Info(2), name);
        }
    }
    // "Actualiser l'affichage" puts widths changed behind the tables' back right.
    window->resize(1366, before.height());
    screensupport::ProcessEvents();
    const int fitted = basket->columnWidth(1);
    basket->setColumnWidth(1, 220);
    panier::ResizeTables();
    EXPECT_EQ(basket->columnWidth(1), fitted);
    window->resize(before);
    screensupport::ProcessEvents();
}

TEST_F(TablesTest, WeighedLineAndTotals) {
    AddProduit(12, "Pommes Golden", "pom", 350, 299, true);
    Scan("pom", "1,5");
    EXPECT_EQ(Cell(0, 0), "pom");
    EXPECT_EQ(Cell(0, 1), "Pommes Golden");
    EXPECT_EQ(Cell(0, 2), "1.5");
    EXPECT_EQ(Cell(0, 3), "3,50 €");
    EXPECT_EQ(Cell(0, 4), "2,99 €");
    EXPECT_EQ(Cell(0, 5), "-");
    EXPECT_EQ(Cell(0, 6), "4,49 €");  // 448.5 cents rounded up
    ASSERT_TRUE(WaitUntil([] { return Label(panier::Total.Participation) == "4,49 €"; }));
    EXPECT_EQ(Label(panier::Total.RealPrice), "5,25 €");
    EXPECT_EQ(Label(panier::Total.ArticleCount), "1 article");
    EXPECT_EQ(panier::Tables->Panier->Model()->BoldRow(), 0);
}

TEST_F(TablesTest, DiscountColumnInBothModes) {
    AddProduit(10, "Riz long", "riz", 300, 200);
    AddProduit(11, "Lait", "lait", 120, 100);
    Scan("riz");
    Scan("lait");
    panier::Tables->Panier->Select(0);
    ASSERT_FALSE(panier::updateRemise(true, "50"));
    SetRemisePourcent(true);
    panier::updateTablePanier();
    EXPECT_EQ(Column(5), (std::vector<std::string>{"50 %", "-"}));
    SetRemisePourcent(false);
    panier::updateTablePanier();
    EXPECT_EQ(Column(5), (std::vector<std::string>{"1,00 €", "-"}));
}

TEST_F(TablesTest, TensionMarkAndBannerLifetime) {
    AddProduit(20, "Huile", "huile", 400, 300, false, [](metier::Produit& p) { p.SousTension = true; });
    AddProduit(10, "Riz long", "riz", 300, 200);
    Scan("huile");
    EXPECT_EQ(Cell(0, 1), "⚠ Huile");
    EXPECT_EQ(Info(2), "⚠ Huile");
    EXPECT_TRUE(panier::Tables->TensionBanner->isVisible());
    EXPECT_EQ(panier::Tables->tensionBannerTitle->text().toStdString(), "⚠ SOUS TENSION — Huile");

    // The banner stays across other actions...
    panier::Tables->Panier->Select(0);
    EXPECT_TRUE(panier::Tables->TensionBanner->isVisible());
    // ...until the next submission, even one that fails.
    Type("inconnu");
    Press(Qt::Key_Return);
    ASSERT_NE(WaitError(), nullptr);
    EXPECT_FALSE(panier::Tables->TensionBanner->isVisible());
    Press(Qt::Key_O);
    ASSERT_TRUE(WaitUntil([&] { return NoDialog(); }));

    // A removal clears it too.
    panier::Panier.CodeEntry->clear();
    Scan("huile");
    ASSERT_TRUE(panier::Tables->TensionBanner->isVisible());
    Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
    EXPECT_FALSE(panier::Tables->TensionBanner->isVisible());
}

// The labels on screen that would draw their text as markup.
std::vector<std::string> LabelsReadAsMarkup() {
    std::vector<std::string> out;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* l = qobject_cast<QLabel*>(w);
        if (!l || !l->isVisible() || l->text().isEmpty()) {
            continue;
        }
        const Qt::TextFormat f = l->textFormat();
        if (f == Qt::RichText || f == Qt::MarkdownText || (f == Qt::AutoText && Qt::mightBeRichText(l->text()))) {
            out.push_back(l->objectName().toStdString() + ": " + l->text().toStdString());
        }
    }
    return out;
}

// Names come from the server: a name holding markup shows as typed, in the
// tension banner as in every other label.
TEST_F(TablesTest, ServerTextsInLabelsAreNeverMarkup) {
    const std::string name = R"(<b>Huile</b><img src="http://127.0.0.1:9/x.png">)";
    AddProduit(20, name, "huile", 400, 300, false, [](metier::Produit& p) { p.SousTension = true; });
    Scan("huile");
    ASSERT_TRUE(panier::Tables->TensionBanner->isVisible());
    EXPECT_EQ(panier::Tables->tensionBannerTitle->text().toStdString(), "⚠ SOUS TENSION — " + name);
    EXPECT_EQ(panier::Tables->tensionBannerTitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(panier::Tables->tensionBannerDetail->textFormat(), Qt::PlainText);
    EXPECT_EQ(LabelsReadAsMarkup(), std::vector<std::string>{});
}

TEST(CellTextsTest, StockTexts) {
    struct Case {
        int64_t stock;
        bool poids;
        const char* text;
    };
    for (const Case c : {Case{1, false, "1 Unité"}, Case{0, false, "0 Unité"}, Case{2, false, "2 Unités"},
                         Case{12500, true, "12.5 Kg"}, Case{-3, false, "-3 Unité"}}) {
        metier::Produit p;
        p.Stock = c.stock;
        p.VenduPoids = c.poids;
        EXPECT_EQ(panier::StockText(p), c.text) << c.stock;
    }
}

TEST(CellTextsTest, WeighedAmountIsExactToTheHalfCent) {
    metier::Produit p;
    p.VenduPoids = true;
    p.Quantite = 145;  // 14.5 cents at 1,00 € a kilogram
    p.Montant = 100;
    EXPECT_EQ(panier::LineTexts(p, panier::TextSettings{})[6].toStdString(), "0,15 €");
    p.Quantite = 820;  // 61.5 cents at 0,75 €
    p.Montant = 75;
    EXPECT_EQ(panier::LineTexts(p, panier::TextSettings{})[6].toStdString(), "0,62 €");
}

TEST(CellTextsTest, LongNamesAreCutToTheirColumn) {
    metier::Produit p;
    p.Code = "3017620422003";
    p.Nom = "Pâte à tartiner aux noisettes et au cacao, pot de sept cent cinquante grammes";
    panier::TextSettings s;
    const auto t = panier::LineTexts(p, s);
    EXPECT_TRUE(t[1].endsWith("…")) << t[1].toStdString();
    EXPECT_LT(t[1].size(), static_cast<qsizetype>(p.Nom.size()));
    EXPECT_EQ(t[0].toStdString(), p.Code);
}

TEST_F(TablesTest, EmptyBasketShowsNoRowsAndZeroTotals) {
    EXPECT_EQ(Rows(), 0);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(Info(c), "") << c;
    }
    ASSERT_TRUE(WaitUntil([] { return Label(panier::Total.ArticleCount) == "0 article"; }));
    EXPECT_EQ(Label(panier::Total.Participation), "0,00 €");
    EXPECT_EQ(Label(panier::Total.RealPrice), "0,00 €");
    EXPECT_FALSE(panier::Tables->TensionBanner->isVisible());
}

TEST_F(TablesTest, StockNoticeShowsInTheNoticeLabel) {
    AddProduit(30, "Confiture d'abricots", "conf", 250, 150, false, [](metier::Produit& p) { p.Stock = 0; });
    Scan("conf");
    ASSERT_TRUE(
        WaitUntil([] { return panier::Tables->InfoLabel->text() == "Stock enregistré dépassé pour Confiture "; }));
    EXPECT_EQ(Info(4), "0 Unité");
}

TEST_F(TablesTest, SelectionAndScrollHoldWhenALineChanges) {
    for (int i = 0; i < 40; ++i) {
        AddProduit(100 + i, "Produit " + std::to_string(i), "p" + std::to_string(i), 100, 50);
    }
    for (int i = 0; i < 40; ++i) {
        Scan("p" + std::to_string(i));
    }
    panier::Tables->Panier->Select(30);
    const int scroll = panier::Tables->Panier->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    panier::Panier.QuantityEntry->setFocus();
    Type("3");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return Cell(30, 2) == "3"; }));
    EXPECT_EQ(panier::Tables->Panier->currentIndex().row(), 30);
    EXPECT_EQ(panier::Tables->Panier->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(panier::Tables->Panier->Model()->Resets(), 0);
}

// The selection follows its line, not its row: through a reload of the basket
// (its lines become new records and the filter goes) and through the end of the
// filter; a line gone from the basket leaves the last line selected. A quantity
// typed then goes to the line shown selected.
enum class SelectionEnd { Reload, ClearButton, ErasedText };

struct SelectionCase {
    const char* name;
    const char* filter;  // typed in the filter entry; empty: none
    int row;             // then selected among the visible lines
    int64_t leaves;      // product that leaves the catalogue before the reload; 0: none
    SelectionEnd end;
    std::vector<std::string> shown;  // the "Article" column afterwards
    int selected;                    // the row selected afterwards
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

const SelectionCase kSelectionCases[] = {
    {"FilteredThenReloaded", "lait", 0, 0, SelectionEnd::Reload, {"Riz long", "Lait demi-écrémé", "Pommes Golden"}, 1},
    {"FirstLineThenReloaded", "", 0, 0, SelectionEnd::Reload, {"Riz long", "Lait demi-écrémé", "Pommes Golden"}, 0},
    {"FilterCleared", "lait", 0, 0, SelectionEnd::ClearButton, {"Riz long", "Lait demi-écrémé", "Pommes Golden"}, 1},
    {"FilterErased", "lait", 0, 0, SelectionEnd::ErasedText, {"Riz long", "Lait demi-écrémé", "Pommes Golden"}, 1},
    {"FilteredLineGone", "lait", 0, kLait, SelectionEnd::Reload, {"Riz long", "Pommes Golden"}, 1},
    {"FirstLineGone", "", 0, kRiz, SelectionEnd::Reload, {"Lait demi-écrémé", "Pommes Golden"}, 1},
};

class SelectionTest : public BasketTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, FollowsItsLine) {
    const SelectionCase& c = GetParam();
    AddProduit(kRiz, "Riz long", "riz", 300, 200);
    AddProduit(kLait, "Lait demi-écrémé", "lait", 120, 100);
    AddProduit(12, "Pommes Golden", "pom", 350, 299);
    Scan("riz");
    Scan("lait");
    Scan("pom");
    auto* filter = panier::Tables->SearchZone.Entry;
    if (*c.filter) {
        filter->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return Focused() == filter; }));
        Type(c.filter);
        ASSERT_TRUE(WaitUntil([] { return Rows() == 1; }));
    }
    panier::Tables->Panier->Select(c.row);
    ASSERT_EQ(Info(2), Cell(c.row, 1));

    switch (c.end) {
        case SelectionEnd::Reload: {
            if (c.leaves) {
                store->RemoveProduit(c.leaves);
            }
            // As the till's state machine reloads the basket on each showing of
            // the basket or payment screen, then shows it.
            metier::PanierEdits.BeginReload();
            EndReload();
            break;
        }
        case SelectionEnd::ClearButton:
            QTest::mouseClick(panier::Tables->SearchZone.NoFilterButton, Qt::LeftButton);
            break;
        case SelectionEnd::ErasedText:
            // The whole text at once: each shorter text would be a filter of its own.
            Press(Qt::Key_A, Qt::ControlModifier);
            Press(Qt::Key_Backspace);
            break;
    }
    ASSERT_TRUE(WaitUntil([&] { return Column(1) == c.shown; })) << ::testing::PrintToString(Column(1));
    EXPECT_EQ(filter->text(), "");
    EXPECT_EQ(panier::Tables->SelectedRow, c.selected);
    EXPECT_EQ(panier::Tables->Panier->currentIndex().row(), c.selected);
    EXPECT_EQ(panier::Tables->Panier->Model()->BoldRow(), c.selected);
    EXPECT_EQ(Info(2), c.shown[static_cast<size_t>(c.selected)]);

    panier::Panier.QuantityEntry->setFocus();
    ASSERT_TRUE(WaitUntil([] { return Focused() == panier::Panier.QuantityEntry; }));
    Type("3");
    Press(Qt::Key_Return);
    std::vector<std::string> quantities(c.shown.size(), "1");
    quantities[static_cast<size_t>(c.selected)] = "3";
    EXPECT_TRUE(WaitUntil([&] { return Column(2) == quantities; })) << ::testing::PrintToString(Column(2));
}

INSTANTIATE_TEST_SUITE_P(Selection, SelectionTest, ::testing::ValuesIn(kSelectionCases),
                         [](const ::testing::TestParamInfo<SelectionCase>& p) { return p.param.name; });

// Collects the regions painted on a widget from its making, and counts the
// paints.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    ~PaintSpy() override { widget_->removeEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
            ++paints;
        }
        return false;
    }

private:
    QWidget* widget_;
};

// What the screen shows of the basket view (the window's pixels as last
// painted, with the rows scrolled) against a fresh paint of the view.
bool ShownAsFresh(QWidget* viewport) {
    const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
    const QImage shown =
        viewport->window()
            ->windowHandle()
            ->screen()
            ->grabWindow(viewport->window()->winId(), at.x(), at.y(), viewport->width(), viewport->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shown.size() == fresh.size() && shown == fresh;
}

// A scan adds a line at the end and brings it into view: what the screen
// shows of the basket is what painting the view afresh gives, scan after scan,
// before and after the scroll bar comes; so it is after lines are taken away
// at the end and in the middle of a scrolled basket. The view is painted once
// per scan, with its rows already scrolled, and only the line that lost the
// selection and the new one are painted again.
TEST_F(TablesTest, AfterEachScanTheScreenShowsTheBasketAsAFreshPaint) {
    for (int i = 0; i < 40; ++i) {
        AddProduit(100 + i, "Produit " + std::to_string(i), "p" + std::to_string(i), 100, 50);
    }
    auto* view = panier::Tables->Panier;
    QWidget* viewport = view->viewport();
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        // The headers show the same titles: they are not painted again.
        PaintSpy basketHeader(view->horizontalHeader()->viewport());
        PaintSpy infosHeader(panier::Tables->Infos->horizontalHeader()->viewport());
        PaintSpy rows(viewport);
        Scan("p" + std::to_string(i));
        ASSERT_TRUE(WaitUntil([&] { return view->currentIndex().row() == i; }));
        screensupport::ProcessEvents();
        // (Once the scroll bar has come and the widths have settled.)
        if (i >= 20) {
            EXPECT_TRUE(basketHeader.painted.isEmpty());
            EXPECT_TRUE(infosHeader.painted.isEmpty());
            EXPECT_EQ(rows.paints, 1);
            // The rows above the line that lost the selection keep their
            // pixels, moved up by the scroll. (On a display with a pointer
            // over the view, the lines it leaves and enters are painted too.)
            int height = 0;
            for (const QRect& r : rows.painted) {
                height += r.height();
            }
            EXPECT_LE(height, 4 * view->rowHeight(0));
        }
        EXPECT_EQ(Info(2), "Produit " + std::to_string(i));
        ASSERT_TRUE(ShownAsFresh(viewport)) << "the basket on screen differs from a fresh paint after scan " << i;
    }
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);

    // Lines taken away in turn: the last one, one in the middle of the view,
    // the view's first (partly hidden while the last line is at the bottom),
    // until the scroll bar has gone.
    const int rowsInView = viewport->height() / view->rowHeight(0);
    for (int k = 0; Rows() > 0 && k < 24; ++k) {
        SCOPED_TRACE(k);
        const int before = Rows();
        const int first = view->rowAt(0);
        const int row = k % 3 == 0 ? before - 1 : (k % 3 == 1 ? first + rowsInView / 2 : first);
        view->Select(std::min(row, before - 1));
        screensupport::ProcessEvents();
        ASSERT_TRUE(ShownAsFresh(viewport)) << "after selecting row " << row;
        panier::TapDelete();
        ASSERT_TRUE(WaitUntil([&] { return Rows() == before - 1; }));
        screensupport::ProcessEvents();
        ASSERT_TRUE(ShownAsFresh(viewport))
            << "the basket on screen differs from a fresh paint after deleting row " << row << " of " << before;
    }
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
}

// The texts of a line are kept from one change of the basket to the next:
// they still follow the line's own fields, the preferences (text size,
// discount in percent) and the width of "Article".
TEST_F(TablesTest, KeptTextsFollowTheLineThePreferencesAndTheWidth) {
    const std::string name = "Compote pomme-poire sans sucres ajoutés 4 x 100 g";
    AddProduit(12, name, "pom", 350, 299);
    AddProduit(13, "Riz", "riz", 300, 200);
    Scan("pom");
    Scan("riz");
    const int width = panier::ArticleColWidth();
    auto fitted = [&](float size) { return panier::Fit(name, true, static_cast<float>(width), size).toStdString(); };
    ASSERT_EQ(Cell(0, 1), fitted(14));
    ASSERT_NE(fitted(10), fitted(14));

    auto setFontSize = [](float size) {
        auto prefs = cfg::LoadPreferences();
        ASSERT_TRUE(prefs.has_value());
        prefs->FontSize = size;
        ASSERT_FALSE(cfg::SavePreferences(*prefs));
    };
    setFontSize(10);
    panier::updateTablePanier();
    EXPECT_EQ(Cell(0, 1), fitted(10));
    setFontSize(14);
    panier::updateTablePanier();
    EXPECT_EQ(Cell(0, 1), fitted(14));

    // A field changed behind the table's back.
    auto line = Current()->Panier->Produits[1];
    line->Nom = "Riz basmati";
    line->Quantite = 3;
    panier::updateTablePanier();
    EXPECT_EQ(Cell(1, 1), "Riz basmati");
    EXPECT_EQ(Cell(1, 2), "3");
    EXPECT_EQ(Cell(0, 1), fitted(14));

    // Discount in percent, then in euros.
    line->RemisePourcent = 10;
    line->RemiseMontant = 270;
    SetRemisePourcent(true);
    panier::updateTablePanier();
    EXPECT_EQ(Cell(1, 5), "10 %");
    SetRemisePourcent(false);
    panier::updateTablePanier();
    EXPECT_EQ(Cell(1, 5), "2,70 €");

    // A wider "Article" shows the whole name.
    panier::UpdateColsWidth(2400, panier::Tables->Panier, nullptr);
    panier::updateTablePanier();
    EXPECT_EQ(Cell(0, 1), name);
    panier::FitColsToTables();
    panier::updateTablePanier();
    EXPECT_EQ(Cell(0, 1), fitted(14));
}

}  // namespace
}  // namespace panier_test
