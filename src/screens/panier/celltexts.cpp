/*
 * Makes the display strings of a basket line, for its table row and for the information row. Codes
 * and names pass through Fit, which shortens them to a width and remembers the result in one cache
 * shared by all callers; the other texts are formatted directly. InputsOf and SameInputs let a
 * caller see that a line's fields have not changed, but TextSettings is not part of that
 * comparison and has to be compared separately.
 */
#include "screens/panier/celltexts.h"

#include <mutex>
#include <unordered_map>

#include "core/format/format.h"
#include "core/metier/panier.h"
#include "screens/style/truncate.h"
#include "support/gofmt.h"

namespace ecran::panier {

namespace {

constexpr float kCodeWidth = 140;
constexpr float kInfoCodeWidth = 160;
constexpr size_t kCacheLimit = 20000;

// A fitted text by what it was fitted to.
struct FitKey {
    // Everything Fit passes on to the measuring is in the key; a further parameter that affects
    // the result must be added here and should join the hash.
    float width;
    float size;
    bool bold;
    std::string text;
    bool operator==(const FitKey&) const = default;
};

struct FitKeyHash {
    size_t operator()(const FitKey& k) const {
        size_t h = std::hash<std::string>{}(k.text);
        // Mixing in shifted copies of h makes the order count, so that swapped width and size
        // values normally hash differently.
        h ^= std::hash<float>{}(k.width) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<float>{}(k.size) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h ^ static_cast<size_t>(k.bold);
    }
};

// Guards each use of Cache(), lookups as well as insertions.
std::mutex cacheLock;
std::unordered_map<FitKey, QString, FitKeyHash>& Cache() {
    static std::unordered_map<FitKey, QString, FitKeyHash> cache;
    return cache;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

double Quantity(const metier::Produit& p) {
    return format::ConvertQty(p.Quantite, p.VenduPoids);
}

std::string Name(const metier::Produit& p) {
    // The sign is part of the name before fitting, so its width counts too.
    return p.SousTension ? "⚠ " + p.Nom : p.Nom;
}

}  // namespace

QString Fit(const std::string& text, bool bold, float width, float size) {
    FitKey key{width, size, bold, text};
    {
        // The lock is released before measuring, so slow work does not block other threads. Two
        // threads may then measure the same text; emplace keeps the first entry and each returns
        // its own result.
        std::lock_guard lk(cacheLock);
        if (auto it = Cache().find(key); it != Cache().end()) {
            return it->second;
        }
    }
    style::TextStyle st;
    st.Bold = bold;
    QString fitted = Q(style::TruncateToFit(text, st, width, size));
    std::lock_guard lk(cacheLock);
    // At 20000 entries the whole cache is dropped, which bounds memory without tracking use; later
    // calls measure again.
    if (Cache().size() >= kCacheLimit) {
        Cache().clear();
    }
    Cache().emplace(std::move(key), fitted);
    return fitted;
}

std::string QuantityText(const metier::Produit& p) {
    return support::Sprintf("%v", Quantity(p));
}

std::string StockText(const metier::Produit& p) {
    if (p.VenduPoids) {
        // Dividing as double keeps the fraction: a stock of 12500 gives 12.5, not 12.
        return support::Sprintf("%v Kg", static_cast<double>(p.Stock) / 1000);
    }
    return support::Sprintf(p.Stock > 1 ? "%v Unités" : "%v Unité", p.Stock);
}

LineInputs InputsOf(const metier::Produit& p) {
    LineInputs in;
    in.code = p.Code;
    in.nom = p.Nom;
    in.sousTension = p.SousTension;
    in.venduPoids = p.VenduPoids;
    in.quantite = p.Quantite;
    in.prixReel = p.PrixReelCentimes;
    in.participation = p.ParticipationCentimes;
    in.montant = p.Montant;
    in.remiseMontant = p.RemiseMontant;
    in.remisePourcent = p.RemisePourcent;
    return in;
}

// Must cover the same fields as InputsOf, or a changed line would keep old texts. An absent
// discount differs from a discount of 0.
bool SameInputs(const LineInputs& in, const metier::Produit& p) {
    return in.quantite == p.Quantite && in.montant == p.Montant && in.prixReel == p.PrixReelCentimes &&
           in.participation == p.ParticipationCentimes && in.sousTension == p.SousTension &&
           in.venduPoids == p.VenduPoids && in.remiseMontant == p.RemiseMontant &&
           in.remisePourcent == p.RemisePourcent && in.code == p.Code && in.nom == p.Nom;
}

std::array<QString, 7> LineTexts(const metier::Produit& p, const TextSettings& s) {
    std::array<QString, 7> t;
    t[0] = Fit(p.Code, true, kCodeWidth, s.fontSize);
    t[1] = Fit(Name(p), true, static_cast<float>(s.articleWidth), s.fontSize);
    t[2] = Q(QuantityText(p));
    t[3] = Q(format::FormatCentsToEuro(p.PrixReelCentimes));
    t[4] = Q(format::FormatCentsToEuro(p.ParticipationCentimes));
    // The tests ask whether a value is present, so 0 still shows as a discount. With percentages
    // on, a line holding only an amount shows that amount; a line with neither shows a dash.
    if (s.remisePourcent && p.RemisePourcent) {
        t[5] = Q(support::Sprintf("%v %%", *p.RemisePourcent));
    } else if (p.RemiseMontant) {
        t[5] = Q(format::FormatCentsToEuro(*p.RemiseMontant));
    } else {
        t[5] = QStringLiteral("-");
    }
    // A line for which LineAmount gives no value is shown as a zero amount.
    const int64_t amount = metier::LineAmount(p.Montant, p).value_or(0);
    t[6] = Q(format::FormatCentsToEuro(amount));
    return t;
}

std::array<QString, 5> InfoTexts(const metier::Produit& p, const TextSettings& s) {
    // Converted before halving: 321 gives 160.5 for each of the two columns.
    const float half = static_cast<float>(s.infoBigWidth) / 2;
    std::array<QString, 5> t;
    t[0] = Fit(p.Code, false, kInfoCodeWidth, s.fontSize);
    t[1] = Fit(p.Categorie, false, half, s.fontSize);
    t[2] = Fit(Name(p), false, half, s.fontSize);
    // DLC wins when both dates are present; with neither, the cell is empty.
    t[3] = Q(p.DLC.empty() ? p.DLUO : p.DLC);
    t[4] = Q(StockText(p));
    return t;
}

}  // namespace ecran::panier
