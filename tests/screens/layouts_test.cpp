/*
 * Checks the aligned row by comparing its minimum size, and the places it gives its children, with
 * the children's own minimum size hints.
 */
#include <QLabel>
#include <QWidget>

#include "fixture.h"
#include "screens/layouts/hboxaligned.h"
#include "screens/widgets/sizablelabel.h"

namespace ecran::testing {
namespace {

TEST(HBoxAligned, RowIsAsTallAsItsTallestChildAndCentresEachChild) {
    QWidget row;
    auto* label = new QLabel("Reste à régler");
    auto* amount = new widgets::SizableLabel("12,50 €", 34, std::nullopt, {.Bold = true});
    auto* hidden = new QLabel("caché");
    // Fixes the hidden child's minimum at 30 wide, which is the 30 added to the expected row
    // width: a hidden child still counts.
    hidden->setMinimumSize(30, 10);
    hidden->hide();
    row.setLayout(layouts::hBoxAligned({label, amount, hidden}));
    const QSize labelMin = label->minimumSizeHint();
    const QSize amountMin = amount->minimumSizeHint();
    ASSERT_GT(amountMin.height(), labelMin.height());

    const QSize min = row.layout()->minimumSize();
    EXPECT_EQ(min, QSize(labelMin.width() + amountMin.width() + 30, amountMin.height()));

    // The second height has 40 to spare, so each centred child moves down by 20. The 100 of extra
    // width must stay unused at the right, with the children packed from the left.
    for (int height : {min.height(), min.height() + 40}) {
        SCOPED_TRACE(height);
        row.resize(min.width() + 100, height);
        row.layout()->setGeometry(QRect(0, 0, min.width() + 100, height));
        EXPECT_EQ(label->geometry(), QRect(QPoint(0, (height - labelMin.height()) / 2), labelMin));
        EXPECT_EQ(amount->geometry(), QRect(QPoint(labelMin.width(), (height - amountMin.height()) / 2), amountMin));
        // The hidden child keeps its place after them.
        EXPECT_EQ(hidden->geometry().left(), labelMin.width() + amountMin.width());
    }
}

}  // namespace
}  // namespace ecran::testing
