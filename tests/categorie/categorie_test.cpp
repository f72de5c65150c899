#include "core/categorie/categorie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace categorie {
namespace {

// A ticket line for the tests: its name and its category.
struct Line {
    std::string name;
    int64_t cat = 0;
};

// Groups as "Title:line,line" texts, easy to compare.
std::vector<std::string> Flatten(const std::vector<Groupe<Line>>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) {
        std::string s = g.Libelle + ":";
        for (size_t i = 0; i < g.Lignes.size(); ++i) {
            s += (i ? "," : "") + g.Lignes[i].name;
        }
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> Group(const std::vector<Categorie>& cats, const std::vector<Line>& lines) {
    return Flatten(Regroupe(cats, lines, [](const Line& l) { return l.cat; }));
}

// A (1) with children B (10) and C (11); B has the child D (100), D the child E (1000).
const std::vector<Categorie> kTree = {
    {100, "D", 10}, {11, "C", 1}, {1, "A", 0}, {10, "B", 1}, {1000, "E", 100},
};

TEST(OrdreArbre, DepthFirstWithChildrenInAscendingOrder) {
    EXPECT_EQ(ordreArbre(kTree), (std::vector<int64_t>{1, 10, 100, 1000, 11}));
    // Children listed in descending id still come out ascending.
    const std::vector<Categorie> desc = {{3, "", 0}, {2, "", 0}, {1, "", 0}, {22, "", 2}, {21, "", 2}};
    EXPECT_EQ(ordreArbre(desc), (std::vector<int64_t>{1, 2, 21, 22, 3}));
    EXPECT_TRUE(ordreArbre({}).empty());
}

TEST(OrdreArbre, LeavesOutWhatTheTopCannotReach) {
    const std::vector<Categorie> cats = {
        {1, "A", 0},    {5, "loop", 6}, {6, "loop", 5},    {7, "self", 7}, {8, "", 99},  // parent missing from the list
        {0, "zero", 0}, {2, "B", 1},    {2, "B again", 1},                               // listed twice: walked once
    };
    EXPECT_EQ(ordreArbre(cats), (std::vector<int64_t>{1, 2}));
}

TEST(OrdreArbre, DeepChainDoesNotExhaustTheStack) {
    std::vector<Categorie> chain;
    constexpr int64_t kDepth = 200000;
    for (int64_t id = 1; id <= kDepth; ++id) {
        chain.push_back({id, "", id - 1});
    }
    const auto order = ordreArbre(chain);
    ASSERT_EQ(order.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), kDepth);
}

TEST(Regroupe, GroupsUnderTheSecondLevelInTreeOrder) {
    const std::vector<Line> lines = {
        {"d1", 100}, {"c1", 11}, {"b1", 10}, {"a1", 1}, {"e1", 1000}, {"d2", 100},
    };
    EXPECT_EQ(Group(kTree, lines), (std::vector<std::string>{"A:a1", "B:d1,b1,e1,d2", "C:c1"}));
}

TEST(Regroupe, UnknownCategoriesGoLastUnderAutres) {
    const std::vector<Line> lines = {{"x", 0}, {"c1", 11}, {"y", 4242}, {"a1", 1}};
    EXPECT_EQ(Group(kTree, lines), (std::vector<std::string>{"A:a1", "C:c1", "AUTRES:x,y"}));
    // Without categories at all, every line is in AUTRES.
    EXPECT_EQ(Group({}, lines), (std::vector<std::string>{"AUTRES:x,c1,y,a1"}));
    EXPECT_TRUE(Group(kTree, {}).empty());
}

TEST(Regroupe, CategoriesOutOfReachFollowTheTreeInAscendingId) {
    std::vector<Categorie> cats = kTree;
    cats.push_back({500, "Orphelin 500", 400});  // parent 400 not in the list
    cats.push_back({300, "", 999});              // no title
    cats.push_back({501, "Sous 500", 500});      // under an orphan: its top is 500
    const std::vector<Line> lines = {{"o5", 500}, {"z", 0}, {"o3", 300}, {"b1", 10}, {"s", 501}};
    EXPECT_EQ(Group(cats, lines), (std::vector<std::string>{"B:b1", ":o3", "Orphelin 500:o5,s", "AUTRES:z"}));
}

TEST(Regroupe, LoopOfParentsEnds) {
    std::vector<Categorie> cats = kTree;
    cats.push_back({7, "Sept", 8});
    cats.push_back({8, "Huit", 9});
    cats.push_back({9, "Neuf", 7});
    const std::vector<Line> lines = {{"l7", 7}, {"a1", 1}, {"l9", 9}};
    const auto groups = Regroupe(cats, lines, [](const Line& l) { return l.cat; });
    // The tree's group first, then the loop's lines, none lost, in ascending id.
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups[0].Libelle, "A");
    size_t count = 0;
    for (size_t i = 1; i < groups.size(); ++i) {
        count += groups[i].Lignes.size();
        EXPECT_NE(groups[i].Libelle, "AUTRES");
    }
    EXPECT_EQ(count, 2u);
}

TEST(Regroupe, WorksOverAnyLineType) {
    const std::vector<int64_t> lines = {11, 0, 1};
    const auto groups = Regroupe(kTree, lines, [](int64_t id) { return id; });
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].Libelle, "A");
    EXPECT_EQ(groups[1].Libelle, "C");
    EXPECT_EQ(groups[2].Libelle, "AUTRES");
    EXPECT_EQ(groups[2].Lignes, std::vector<int64_t>{0});
}

}  // namespace
}  // namespace categorie
