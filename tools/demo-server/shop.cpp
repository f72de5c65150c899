/*
 * Adjusts the demo fixture's stock rows and client balances by fixed arithmetic on their IDs, and
 * turns any fixture into aligned plain-text lines. The guide works from the data it is handed, so
 * it also fits a shop that has changed since. The two halves share limits: the quantities and
 * balances set here must stay under those the guide filters by.
 */
#include "shop.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/format/format.h"

namespace demoshop {

namespace central = testsupport::central;

namespace {

// Products whose whole stock is nearly gone, and what is left of each.
constexpr int64_t kShortProducts[] = {4, 21, 42};
// One unit and 300 g (counted as 0.3) both fall under the guide's limit of 2; a larger value could
// drop these products from its list.
constexpr int64_t kShortUnits = 1;
constexpr int64_t kShortGrams = 300;
// Below this balance a client is listed as near the end of the budget.
constexpr int64_t kNearBudgetCents = 2000;
// How many codes or clients a guide line shows.
constexpr size_t kShown = 6;

bool IsShort(int64_t produit) {
    return std::ranges::find(kShortProducts, produit) != std::end(kShortProducts);
}

// The code a cashier types for a product ("p12"), or its first code.
std::string CodeOf(const central::Fixture& f, int64_t produit) {
    std::string first;
    for (const auto& c : f.codes) {
        if (c.ProduitID != produit) {
            continue;
        }
        if (c.Value.starts_with('p')) {
            return c.Value;
        }
        if (first.empty()) {
            first = c.Value;
        }
    }
    return first;
}

std::string Stock(const central::Produit& p, int64_t quantity) {
    if (p.VenduPoids) {
        // Weighed quantities are in grams: 300 becomes "0.3 kg", then "0,3 kg".
        std::string kg = fmt::format("{:.1f} kg", static_cast<double>(quantity) / 1000.0);
        std::ranges::replace(kg, '.', ',');
        return kg;
    }
    return fmt::format("{}", quantity);
}

// A titled line of "a, b, c, ... (N in all)" of the first kShown items, wrapped
// under its title's end.
std::string Line(std::string_view title, const std::vector<std::string>& items, std::string_view after = {});

// "a, b, c, ... (N in all)" of the first kShown items.
std::string Few(const std::vector<std::string>& items) {
    if (items.empty()) {
        return "none";
    }
    std::string out;
    for (size_t i = 0; i < items.size() && i < kShown; ++i) {
        out += (i == 0 ? "" : ", ") + items[i];
    }
    // Six items get no suffix; seven show six and then ", ... (7 in all)".
    if (items.size() > kShown) {
        out += fmt::format(", ... ({} in all)", items.size());
    }
    return out;
}

std::string Line(std::string_view title, const std::vector<std::string>& items, std::string_view after) {
    constexpr size_t kWidth = 100;
    // Two blanks and a title padded to 31 make an indent of 33; a longer title widens it, and
    // wrapped lines follow.
    const std::string indent = fmt::format("  {:<31}", title);
    std::string text = Few(items);
    text += after;
    std::string out = indent;
    size_t column = indent.size();
    size_t start = 0;
    while (start < text.size()) {
        // A piece includes its ", ", so breaks fall only after a comma; a name or message holding
        // ", " can be split there too.
        size_t end = text.find(", ", start);
        end = end == std::string::npos ? text.size() : end + 2;
        const std::string word = text.substr(start, end - start);
        // The first piece of a line is placed whatever its length, so an overlong one leaves no
        // empty line above it. Widths are byte counts: an accented UTF-8 letter counts as two or
        // more.
        if (column > indent.size() && column + word.size() > kWidth) {
            while (out.ends_with(' ')) {
                out.pop_back();
            }
            out += "\n" + std::string(indent.size(), ' ');
            column = indent.size();
        }
        out += word;
        column += word.size();
        start = end;
    }
    while (out.ends_with(' ')) {
        out.pop_back();
    }
    return out + "\n";
}

}  // namespace

central::Fixture Shop() {
    central::Fixture f = central::Fixture::Demo();
    // These pointers hold only while f.produits is neither resized nor reordered; the loops below
    // modify just stocks and clients.
    std::map<int64_t, const central::Produit*> byID;
    for (const auto& p : f.produits) {
        byID[p.ID] = &p;
    }
    for (auto& s : f.stocks) {
        const central::Produit& p = *byID.at(s.ProduitID);
        // The row whose ID is three times the product's keeps the whole remainder and the others
        // drop to 0, so product 4 has its one quantity in row 12.
        const bool first = s.ID == s.ProduitID * 3;
        if (IsShort(p.ID)) {
            s.Quantite = first ? (p.VenduPoids ? kShortGrams : kShortUnits) : 0;
        } else if (p.VenduPoids) {
            // Row 7 gives 9100 % 9000 = 100, thus 4100 g.
            s.Quantite = 4000 + (s.ID * 1300) % 9000;  // grams: 4 to 13 kg a row
        }
    }
    for (auto& c : f.clients) {
        const int64_t i = c.ID - 1000;
        // Picks clients 1003, 1010, 1017 and so on, with 1300, 400 and 1000 cents; the highest
        // result, 1600, stays under kNearBudgetCents.
        if (i % 7 == 3) {
            c.Solde = 400 + (i % 5) * 300;
        }
    }
    return f;
}

std::string Guide(const central::Fixture& f) {
    std::map<int64_t, int64_t> stock;
    for (const auto& s : f.stocks) {
        stock[s.ProduitID] += s.Quantite;
    }
    std::vector<std::string> weighed, tension, notSolidaire, shortOnes;
    for (const auto& p : f.produits) {
        const std::string code = CodeOf(f, p.ID);
        if (p.VenduPoids) {
            weighed.push_back(fmt::format("{} ({})", code, Stock(p, stock[p.ID])));
        }
        if (p.Tension) {
            tension.push_back(code);
        }
        if (!p.Solidaire) {
            notSolidaire.push_back(code);
        }
    }
    // The products with the least stock, weighed ones counted in kilograms.
    std::vector<const central::Produit*> byStock;
    for (const auto& p : f.produits) {
        byStock.push_back(&p);
    }
    auto units = [&](const central::Produit* p) {
        return p->VenduPoids ? static_cast<double>(stock[p->ID]) / 1000.0 : static_cast<double>(stock[p->ID]);
    };
    // Ascending order lets the loop below stop at the first product with 2 or more; a stable sort
    // keeps equal stocks in fixture order.
    std::ranges::stable_sort(byStock, {}, units);
    for (const central::Produit* p : byStock) {
        if (units(p) >= 2 || shortOnes.size() >= kShown) {
            break;
        }
        shortOnes.push_back(fmt::format("{} {} ({})", CodeOf(f, p->ID), p->Nom, Stock(*p, stock[p->ID])));
    }
    std::vector<std::string> solidaires, messages, nearBudget;
    for (const auto& c : f.clients) {
        const std::string who = fmt::format("{} {} {}", c.ID, c.Prenom, c.Nom);
        if (c.Solidaire) {
            solidaires.push_back(who);
        }
        if (!c.Message.empty()) {
            messages.push_back(who);
        }
        if (c.Solde < kNearBudgetCents) {
            nearBudget.push_back(fmt::format("{} ({})", who, format::FormatCentsToEuro(c.Solde)));
        }
    }
    std::string message;
    for (const auto& c : f.clients) {
        if (!c.Message.empty()) {
            message = c.Message;
            break;
        }
    }
    std::string out;
    out += Line("Weighed (quantity in kg):", weighed);
    out += Line("Under tension (tone, banner):", tension);
    out += Line("Refused to solidarity clients:", notSolidaire);
    out += Line("Short in stock on purpose:", shortOnes);
    out += Line("Solidarity clients:", solidaires);
    out += Line("Clients with a message:", messages, message.empty() ? "" : fmt::format(" (\"{}\")", message));
    out += Line("Clients near their budget:", nearBudget);
    return out;
}

}  // namespace demoshop
