/*
 * Exercises the small widgets inside a shown window: tooltips, tappable icons, sized labels, table
 * text, backgrounds, plain texts and scroll bars. Most tests add a widget to the window's layout,
 * wait until it is visible, then act on it and read back its state. Timers and posted events need
 * the event loop, so the tests run it through WaitUntil or ProcessEvents before they check a
 * result. Several tests install a theme, which is shared by the whole application.
 */
#include <functional>

#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "fixture.h"
#include "screens/widgets/background.h"
#include "screens/widgets/hoverablelabel.h"
#include "screens/widgets/sizablelabel.h"
#include "screens/widgets/tappableicon.h"
#include "screens/widgets/text.h"
#include "screens/widgets/textdelegate.h"

namespace ecran::testing {
namespace {

using screensupport::WaitUntil;
using namespace std::chrono_literals;

using WidgetTest = WindowTest;

// The cast is unchecked: it relies on the window's central widget having a vertical box layout.
QVBoxLayout* Layout(widgets::Window* w) {
    return static_cast<QVBoxLayout*>(w->centralWidget()->layout());
}

// Delivers the event directly and at once, without moving the real pointer, so the tests control
// the exact order of enter and leave.
void Enter(QWidget* w) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &event);
}

void Leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

TEST_F(WidgetTest, TooltipShowsOnlyWhenThePointerStaysForTheDelay) {
    auto* dot = widgets::NewHoverableLabel(new QLabel("●"), "Chargement...", window.get());
    dot->SetDelay(150ms);
    Layout(window.get())->addWidget(dot);
    ASSERT_TRUE(WaitUntil([&] { return dot->isVisible(); }));
    QLabel* tip = dot->Tooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->isVisible());

    // Left within the wait: no tooltip, even well after the wait would have ended.
    Enter(dot);
    Leave(dot);
    // Waits three times the delay of 150 ms, so a wait that was not cancelled by the leave would
    // show up here.
    EXPECT_FALSE(WaitUntil([&] { return tip->isVisible(); }, 450ms));

    // Entered, left and entered again: shown once a wait ends with the pointer inside.
    Enter(dot);
    Leave(dot);
    Enter(dot);
    ASSERT_TRUE(WaitUntil([&] { return tip->isVisible(); }, 2s));
    EXPECT_EQ(tip->text(), "Chargement...");
    // The tooltip's top left corner must lie on the label's bottom left corner; both are mapped to
    // the window because they may have different parents.
    EXPECT_EQ(tip->mapTo(window.get(), QPoint(0, 0)), dot->mapTo(window.get(), QPoint(0, dot->height())));
    dot->UpdateToolTipText("En ligne");
    EXPECT_EQ(tip->text(), "En ligne");
    Leave(dot);
    // No events are processed after the leave, so the tooltip must be hidden by the leave itself.
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(WidgetTest, TooltipFollowsTheRealPointer) {
    auto* dot = widgets::NewHoverableLabel(new QLabel("●●●●"), "Connecté", window.get());
    dot->SetDelay(50ms);
    Layout(window.get())->addWidget(dot);
    ASSERT_TRUE(WaitUntil([&] { return dot->isVisible(); }));
    QTest::mouseMove(dot, QPoint(3, 3));
    ASSERT_TRUE(WaitUntil([&] { return dot->IsMouseIn(); }, 2s));
    EXPECT_TRUE(WaitUntil([&] { return dot->Tooltip()->isVisible(); }, 2s));
    // Moving onto another widget is what makes the pointer leave the label.
    QTest::mouseMove(first, QPoint(3, 3));
    EXPECT_TRUE(WaitUntil([&] { return !dot->Tooltip()->isVisible(); }, 2s));
}

TEST_F(WidgetTest, TappableIconRunsItsActionOnATap) {
    int taps = 0;
    auto* icon = widgets::NewTappableIcon(style::Current().Icon("menu"), [&] { ++taps; });
    Layout(window.get())->addWidget(icon);
    ASSERT_TRUE(WaitUntil([&] { return icon->isVisible(); }));
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // Pressed on it but released elsewhere: no tap.
    QTest::mousePress(icon, Qt::LeftButton);
    // The point is relative to the icon, so negative coordinates lie outside it.
    QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(taps, 1);
}

TEST_F(WidgetTest, SizableLabelKeepsItsFirstSizeAndRefreshesTheRest) {
    auto* label = new widgets::SizableLabel("12,50 €", 34, std::nullopt, {.Bold = true});
    Layout(window.get())->addWidget(label);
    ASSERT_TRUE(WaitUntil([&] { return label->isVisible(); }));
    screensupport::ProcessEvents();
    const QSize before = label->sizeHint();
    EXPECT_EQ(label->DrawnSize(), 34);
    EXPECT_EQ(label->DrawnColor(), style::CurrentColor("foreground"));
    // Writing the field and refreshing must not change the drawn size: the label keeps the size it
    // was built with.
    label->TextSize = 8;
    label->Refresh();
    EXPECT_EQ(label->DrawnSize(), 34);
    EXPECT_EQ(label->sizeHint(), before);
    label->SetColor(QColor(255, 255, 255));
    EXPECT_EQ(label->DrawnColor(), QColor(255, 255, 255));
    label->SetText("1 234,50 €");
    EXPECT_GT(label->sizeHint().width(), before.width());
    label->SetTextStyle({});
    EXPECT_FALSE(label->TextStyle.Bold);
    // The text lies 4 units in from each edge.
    const QFontMetrics metrics(style::FontFor({}, 34));
    // A margin of 4 on each of two sides adds 8 to both the width and the height. The metrics are
    // the plain ones, as the bold style was removed above.
    EXPECT_EQ(label->sizeHint(), QSize(metrics.horizontalAdvance("1 234,50 €") + 8, metrics.height() + 8));
}

// A cell's text is laid out once for its font and width and kept: painting
// the table again makes no layout; a changed text, font or column width makes
// one for the cells concerned, and a text too long for its cell is painted the
// standard way (it never comes from a layout made for a wider cell).
TEST_F(WidgetTest, KeptTextDelegateLaysOutEachTextOnceForItsFontAndWidth) {
    auto* model = new QStandardItemModel(3, 2);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            model->setItem(r, c, new QStandardItem(QStringLiteral("Riz %1-%2").arg(r).arg(c)));
        }
    }
    auto* view = new QTableView;
    // A view does not take ownership of its model, so the model is made its child to be deleted
    // with it.
    model->setParent(view);
    view->setModel(model);
    auto* delegate = new widgets::KeptTextDelegate(view);
    view->setItemDelegate(delegate);
    view->setWordWrap(false);
    view->setColumnWidth(0, 120);
    Layout(window.get())->addWidget(view);
    ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
    // Grabbing the viewport forces a repaint at once. The count returned is the total since the
    // delegate was made, so a step is judged by a difference.
    auto paint = [&] {
        view->viewport()->grab();
        return delegate->LayoutsMade();
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        int made;  // layouts made by the repaint after the change
    };
    // The steps run in order on the same table, each starting from the state the last one left.
    // Widening column 0 concerns its three cells; going back to 120 costs nothing because the
    // layouts for that width are still kept.
    const Step steps[] = {
        {"painted again", [] {}, 0},
        {"new text", [&] { model->item(0, 0)->setText(QStringLiteral("Lait")); }, 1},
        {"bold",
         [&] {
             QFont bold = view->font();
             bold.setBold(true);
             model->item(1, 1)->setFont(bold);
         },
         1},
        {"wider column", [&] { view->setColumnWidth(0, 160); }, 3},
        {"back to the first width", [&] { view->setColumnWidth(0, 120); }, 0},
    };
    // The first painting lays out each of the 3 x 2 cells once.
    EXPECT_EQ(paint(), 6);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = delegate->LayoutsMade();
        step.change();
        EXPECT_EQ(paint() - before, step.made);
    }
    model->item(2, 0)->setText(QStringLiteral("Compote pomme-poire sans sucres ajoutés 4 x 100 g"));
    // The count is taken after one painting of the long text, so an attempt made then is allowed
    // and only a repeated one fails.
    const int before = paint();
    EXPECT_EQ(paint(), before) << "a text that does not fit is tried once";
}

// Counts the layout requests a widget receives.
class LayoutRequests : public QObject {
public:
    // Qt drops the filter when this object is destroyed, so it can live for a single case.
    explicit LayoutRequests(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) {
            ++count;
        }
        // False lets the event go on to the widget, which still does its layout while it is being
        // counted.
        return false;
    }
};

// A new total of the same width (a scan changes the totals each time) redraws
// the label without laying out the window again; a wider one does.
TEST_F(WidgetTest, SizableLabelAsksForALayoutOnlyWhenItsSizeChanges) {
    auto* label = new widgets::SizableLabel("12,50 €", 34, std::nullopt, {.Bold = true});
    Layout(window.get())->addWidget(label);
    ASSERT_TRUE(WaitUntil([&] { return label->isVisible(); }));
    // Handles the requests caused by adding the label, which would otherwise be counted in the
    // first case.
    screensupport::ProcessEvents();
    const QFontMetrics metrics(style::FontFor({.Bold = true}, 34));
    // The "same width" case means nothing unless the digits 2 and 3 are equally wide in this font,
    // so the test stops here if they are not.
    ASSERT_EQ(metrics.horizontalAdvance("13,50 €"), metrics.horizontalAdvance("12,50 €"));
    struct Case {
        const char* what;
        std::function<void()> change;
        bool layout;
    };
    // Each case starts from the text the one before it left: "narrower" is compared with "1 213,50
    // €", not with the first text.
    const Case cases[] = {
        {"same text", [&] { label->SetText("12,50 €"); }, false},
        {"same width", [&] { label->SetText("13,50 €"); }, false},
        {"colour", [&] { label->SetColor(QColor(255, 255, 255)); }, false},
        {"wider", [&] { label->SetText("1 213,50 €"); }, true},
        {"narrower", [&] { label->SetText("3,50 €"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A widget whose size hint changes has the request posted to its parent, so the parent is
        // watched. A new counter for each case starts at zero.
        LayoutRequests requests(label->parentWidget());
        c.change();
        // Layout requests are posted, not sent, so they must be processed before the count is
        // read.
        screensupport::ProcessEvents();
        EXPECT_EQ(requests.count > 0, c.layout);
    }
}

TEST_F(WidgetTest, BackgroundTakesItsColourFromTheThemeAndKeepsItUntilRefreshed) {
    style::Install(style::CustomTheme{14, "Défaut", "Sombre"});
    auto* panel = new widgets::Background(0);
    auto* total = new widgets::Background(widgets::kTotalBackground);
    // The fill is empty until the widget has been shown.
    EXPECT_FALSE(panel->Fill().has_value());
    Layout(window.get())->addWidget(panel);
    Layout(window.get())->addWidget(total);
    ASSERT_TRUE(WaitUntil([&] { return panel->Fill().has_value() && total->Fill().has_value(); }));
    EXPECT_EQ(*panel->Fill(), QColor(35, 35, 35));
    EXPECT_EQ(*total->Fill(), QColor(90, 90, 90));
    style::Install(style::CustomTheme{14, "Défaut", "Rose"});
    // Installing a theme does not recolour an existing background; only the Refresh below does.
    EXPECT_EQ(*panel->Fill(), QColor(35, 35, 35));
    panel->Refresh();
    total->Refresh();
    EXPECT_EQ(*panel->Fill(), QColor(255, 240, 240));
    EXPECT_EQ(*total->Fill(), QColor(41, 124, 23));
}

TEST_F(WidgetTest, PlainTextsFollowTheTheme) {
    style::Install(style::CustomTheme{18, "Vert", "Clair"});
    QLabel* text = widgets::NewText("Dupont Marie");
    EXPECT_EQ(text->text(), "Dupont Marie");
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(10, 255, 10));
    EXPECT_EQ(text->font().pixelSize(), 18);
    // The label was built under another theme, so RefreshText must renew its colour and font as
    // well as its text.
    style::Install(style::CustomTheme{22, "Défaut", "Sombre"});
    widgets::RefreshText(text, "Martin Paul");
    EXPECT_EQ(text->text(), "Martin Paul");
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(text->font().pixelSize(), 22);
    // The label was never given a parent, so the test has to delete it.
    delete text;
}

TEST_F(WidgetTest, ScrollBarsAreFlatBarsOfTheThemesSizeAndColour) {
    // With 200 rows the view must scroll, and the handle stays much shorter than the bar.
    auto* model = new QStandardItemModel(200, 2, window.get());
    auto* view = new QTableView;
    view->setModel(model);
    Layout(window.get())->addWidget(view);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_TRUE(WaitUntil([&] { return bar->isVisible() && bar->height() > 100; }));
    EXPECT_EQ(bar->width(), 16);

    // At the top: the handle from the first pixel (no arrow button above it),
    // one plain colour (the theme's translucent bar over the background),
    // inset from both sides; below it, the view's background.
    QImage picture(bar->size(), QImage::Format_ARGB32_Premultiplied);
    // Paints the picture in a known grey first, so that pixels the bar does not draw can be
    // recognised.
    picture.fill(QColor(242, 242, 242));
    // Leaving out the DrawWindowBackground flag keeps the widget's own background from covering
    // that grey.
    bar->render(&picture, {}, {}, QWidget::DrawChildren);
    const QColor handle(157, 157, 157);
    EXPECT_EQ(picture.pixelColor(8, 0), handle);
    EXPECT_EQ(picture.pixelColor(8, 20), handle);
    EXPECT_EQ(picture.pixelColor(1, 20), QColor(242, 242, 242));
    EXPECT_EQ(picture.pixelColor(8, bar->height() - 1), QColor(242, 242, 242));
}

}  // namespace
}  // namespace ecran::testing
