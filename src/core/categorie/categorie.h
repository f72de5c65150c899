#pragma once

#include <cstdint>
#include <string>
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

}  // namespace categorie
