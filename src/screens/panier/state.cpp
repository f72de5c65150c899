#include "screens/panier/state.h"

#include "core/metier/state.h"

namespace ecran::panier {

namespace {
Deps deps;
}  // namespace

void Bind(const Deps& d) {
    deps = d;
}

const Deps& Bound() {
    return deps;
}

std::vector<std::shared_ptr<metier::Produit>> VisibleLines() {
    auto client = metier::CurrentClient.load();
    if (!client || !client->Panier) {
        return {};
    }
    const auto& p = *client->Panier;
    return p.IsFiltered ? p.SearchResults : p.Produits;
}

int AllLinesCount() {
    auto client = metier::CurrentClient.load();
    if (!client || !client->Panier) {
        return 0;
    }
    return static_cast<int>(client->Panier->Produits.size());
}

}  // namespace ecran::panier
