/*
 * Keeps the screen's dependencies and reads the current client's basket, loading the client anew
 * in each function, so that two calls in a row may see different clients. ChangeBasket passes
 * changes through metier::PanierEdits.
 */
#include "screens/panier/state.h"

#include "core/metier/gate.h"
#include "core/metier/state.h"
#include "screens/widgets/dialogs.h"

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
    // A copy of the list: it keeps its lines alive and its order even if the basket changes
    // meanwhile.
    return p.IsFiltered ? p.SearchResults : p.Produits;
}

int AllLinesCount() {
    auto client = metier::CurrentClient.load();
    if (!client || !client->Panier) {
        return 0;
    }
    return static_cast<int>(client->Panier->Produits.size());
}

std::shared_ptr<metier::Produit> LineByID(int64_t id) {
    auto client = metier::CurrentClient.load();
    if (!client || !client->Panier) {
        return nullptr;
    }
    // Searches all lines, so a line hidden by the filter is found here while VisibleRowOf gives -1
    // for it.
    for (const auto& p : client->Panier->Produits) {
        if (p && p->VenteDID == id) {
            return p;
        }
    }
    return nullptr;
}

int VisibleRowOf(int64_t id) {
    const auto lines = VisibleLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] && lines[i]->VenteDID == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

support::Error ChangeBasket(std::function<support::Error()> change) {
    struct Outcome {
        bool held = false;
        support::Error err;
    };
    // Shared with the closure, since a held change runs after this function has returned.
    auto outcome = std::make_shared<Outcome>();
    const bool ran = metier::PanierEdits.Edit([change = std::move(change), outcome] {
        support::Error err = change();
        // Still false when Edit runs the change directly: the error goes to the caller.
        if (!outcome->held) {
            outcome->err = std::move(err);
        } else if (err) {
            widgets::ShowError(err);
        }
    });
    outcome->held = !ran;
    return outcome->err;
}

}  // namespace ecran::panier
