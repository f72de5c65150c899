#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "core/metier/records.h"

namespace ecran::panier {

// What the texts of a line depend on besides the line.
struct TextSettings {
    float fontSize = 14;
    bool remisePourcent = false;
    int articleWidth = 200;  // the column "Article"
    int infoBigWidth = 320;  // twice the columns "Catégorie" and "Nom"
    bool operator==(const TextSettings&) const = default;
};

// The fields of a line that its seven texts are made from: a line whose
// inputs and settings are unchanged keeps the texts made before.
struct LineInputs {
    std::string code;
    std::string nom;
    bool sousTension = false;
    bool venduPoids = false;
    int64_t quantite = 0;
    int64_t prixReel = 0;
    int64_t participation = 0;
    int64_t montant = 0;
    std::optional<int64_t> remiseMontant;
    std::optional<int64_t> remisePourcent;
};
LineInputs InputsOf(const metier::Produit& p);
// Whether the line's fields are still those the inputs were taken from.
bool SameInputs(const LineInputs& in, const metier::Produit& p);

// The seven texts of a basket line: Code, Article, Qté, Prix Réel, Particip.,
// Remisé, Montant.
std::array<QString, 7> LineTexts(const metier::Produit& p, const TextSettings& s);

// The five texts of the information row: Code, Catégorie, Nom, DLC/DLUO, Stock.
std::array<QString, 5> InfoTexts(const metier::Produit& p, const TextSettings& s);

// "Qté": kilograms for a weighed line, units otherwise, in shortest form.
std::string QuantityText(const metier::Produit& p);
// "Stock": "12.5 Kg", "2 Unités", "1 Unité", "0 Unité".
std::string StockText(const metier::Produit& p);

// TruncateToFit of the style module, remembered: a rebuild measures only the
// texts it has not measured before at that width, size and weight.
QString Fit(const std::string& text, bool bold, float width, float size);

}  // namespace ecran::panier
