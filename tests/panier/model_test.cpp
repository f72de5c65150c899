// The basket model changes rows in place: the view keeps its selection and its
// scroll position, and a change of one line touches one row.
#include <gtest/gtest.h>

#include <QFont>
#include <QSignalSpy>

#include "screens/panier/basketmodel.h"

namespace panier_test {
namespace {

using ecran::panier::BasketModel;
using ecran::panier::BasketRow;

std::shared_ptr<metier::Produit> Line(const std::string& nom) {
    auto p = std::make_shared<metier::Produit>();
    p->Nom = nom;
    return p;
}

std::vector<BasketRow> Rows(const std::vector<std::shared_ptr<metier::Produit>>& lines) {
    std::vector<BasketRow> rows;
    for (const auto& l : lines) {
        BasketRow r{l, {}, {}};
        r.texts[1] = QString::fromStdString(l->Nom);
        r.texts[2] = QString::number(l->Quantite);
        rows.push_back(r);
    }
    return rows;
}

struct Spies {
    explicit Spies(BasketModel& m)
        : inserted(&m, &QAbstractItemModel::rowsInserted),
          removed(&m, &QAbstractItemModel::rowsRemoved),
          changed(&m, &QAbstractItemModel::dataChanged),
          reset(&m, &QAbstractItemModel::modelReset) {}
    QSignalSpy inserted, removed, changed, reset;
};

TEST(BasketModelTest, AddRemoveAndChangeTouchOnlyTheirRows) {
    BasketModel model;
    auto a = Line("a"), b = Line("b"), c = Line("c"), d = Line("d");
    model.Update(Rows({a, b, c}));
    ASSERT_EQ(model.Rows(), 3);

    Spies spies(model);
    // A line added at the end: one row inserted at 3.
    model.Update(Rows({a, b, c, d}));
    ASSERT_EQ(spies.inserted.count(), 1);
    EXPECT_EQ(spies.inserted[0][1].toInt(), 3);
    EXPECT_EQ(spies.inserted[0][2].toInt(), 3);

    // A line removed in the middle: one row removed at 1.
    model.Update(Rows({a, c, d}));
    ASSERT_EQ(spies.removed.count(), 1);
    EXPECT_EQ(spies.removed[0][1].toInt(), 1);
    EXPECT_EQ(model.Text(1, 1), "c");

    // A quantity changed: that row alone.
    c->Quantite = 7;
    model.Update(Rows({a, c, d}));
    ASSERT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(spies.changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(spies.changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(model.Text(1, 2), "7");

    // Nothing changed: no signal at all.
    model.Update(Rows({a, c, d}));
    EXPECT_EQ(spies.changed.count(), 1);

    // A filter keeping a and d, then cleared.
    model.Update(Rows({a, d}));
    model.Update(Rows({a, c, d}));
    EXPECT_EQ(model.Text(1, 1), "c");
    EXPECT_EQ(spies.reset.count(), 0);
    EXPECT_EQ(model.Resets(), 0);
}

TEST(BasketModelTest, ReorderedLinesRebuildTheRows) {
    BasketModel model;
    auto a = Line("a"), b = Line("b");
    model.Update(Rows({a, b}));
    model.Update(Rows({b, a}));
    EXPECT_EQ(model.Resets(), 1);
    EXPECT_EQ(model.Text(0, 1), "b");
    EXPECT_EQ(model.Text(1, 1), "a");
}

TEST(BasketModelTest, BoldRowFollowsTheSelection) {
    BasketModel model;
    auto a = Line("a"), b = Line("b");
    model.Update(Rows({a, b}));
    model.SetBoldRow(1);
    EXPECT_TRUE(model.data(model.index(1, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::FontRole).isValid());
    model.SetBoldRow(-1);
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::FontRole).isValid());
}

}  // namespace
}  // namespace panier_test
