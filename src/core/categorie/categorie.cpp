#include "core/categorie/categorie.h"

#include <algorithm>
#include <unordered_set>

namespace categorie {

std::vector<int64_t> ordreArbre(const std::vector<Categorie>& categories) {
    std::unordered_map<int64_t, std::vector<int64_t>> children;
    for (const auto& c : categories) {
        if (c.ID != 0) {
            children[c.ParentID].push_back(c.ID);
        }
    }
    for (auto& [id, list] : children) {
        std::ranges::sort(list);
    }

    // Depth-first walk with an explicit stack: each frame is a parent and the
    // position of its next child, so a deep tree cannot exhaust the call stack.
    std::vector<int64_t> order;
    std::unordered_set<int64_t> visited;
    static const std::vector<int64_t> kNone;
    auto childrenOf = [&](int64_t id) -> const std::vector<int64_t>& {
        const auto it = children.find(id);
        return it == children.end() ? kNone : it->second;
    };
    std::vector<std::pair<const std::vector<int64_t>*, size_t>> stack;
    stack.emplace_back(&childrenOf(0), 0);
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next >= list->size()) {
            stack.pop_back();
            continue;
        }
        const int64_t id = (*list)[next++];
        if (!visited.insert(id).second) {
            continue;
        }
        order.push_back(id);
        stack.emplace_back(&childrenOf(id), 0);
    }
    return order;
}

}  // namespace categorie
