#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace categorie {

// A node of the product category tree.
struct Categorie {
    int64_t ID = 0;
    std::string Libelle;   // empty when not set
    int64_t ParentID = 0;  // 0 at the top of the tree
};

// One titled group of ticket lines.
template <class Line>
struct Groupe {
    std::string Libelle;
    std::vector<Line> Lignes;
};

// The title of the last group, for lines without a known category.
inline constexpr const char* kAutres = "AUTRES";

// The category ids in depth-first order from the top of the tree: a parent before
// its children, children in ascending id. Categories out of reach of the top
// (missing parent, loop of parents) are left out.
std::vector<int64_t> ordreArbre(const std::vector<Categorie>& categories);

// Groups lines by category, in tree order: each line goes under its own category
// when that is at the first or second level of the tree, else under its ancestor
// at the second level. Groups of categories out of reach of the top follow in
// ascending id; lines without a known category end in a last group "AUTRES".
// Lines keep their given order inside a group; empty groups do not appear.
// categoryOf(line) gives a line's category id.
template <class Line, class CategoryOf>
std::vector<Groupe<Line>> Regroupe(const std::vector<Categorie>& categories, const std::vector<Line>& lines,
                                   CategoryOf categoryOf) {
    std::unordered_map<int64_t, int64_t> parent;
    std::unordered_map<int64_t, std::string> title;
    for (const auto& c : categories) {
        parent[c.ID] = c.ParentID;
        title[c.ID] = c.Libelle;
    }

    std::map<int64_t, std::vector<Line>> byKey;
    std::vector<Line> autres;
    for (const auto& line : lines) {
        int64_t g = categoryOf(line);
        if (g == 0 || !parent.contains(g)) {
            autres.push_back(line);
            continue;
        }
        // At most one step per category, so that a loop of parents ends.
        for (size_t steps = 0; steps < categories.size(); ++steps) {
            const int64_t pg = parent.at(g);
            if (pg == 0) {
                break;  // g at the first level
            }
            const auto up = parent.find(pg);
            if (up == parent.end() || up->second == 0) {
                break;  // g at the second level, or the top of its chain
            }
            g = pg;
        }
        byKey[g].push_back(line);
    }

    std::vector<Groupe<Line>> groups;
    for (const int64_t id : ordreArbre(categories)) {
        const auto it = byKey.find(id);
        if (it == byKey.end()) {
            continue;
        }
        groups.push_back(Groupe<Line>{title[id], std::move(it->second)});
        byKey.erase(it);
    }
    for (auto& [id, group] : byKey) {
        groups.push_back(Groupe<Line>{title[id], std::move(group)});
    }
    if (!autres.empty()) {
        groups.push_back(Groupe<Line>{kAutres, std::move(autres)});
    }
    return groups;
}

}  // namespace categorie
