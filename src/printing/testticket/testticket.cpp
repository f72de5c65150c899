/*
 * Builds tickets in memory with invented, fixed content, so that printing can be tried without a
 * sale. FixedRecord gives the common base, and the two samples start from a copy of it and add
 * articles and totals. The totals are written as literals and are not summed from the articles, so
 * a change to a row needs the matching change to the totals. The long sample first generates plain
 * rows by formula, then overlays chosen rows from a table.
 */
#include "printing/testticket/testticket.h"

#include <array>
#include <memory>
#include <string>

namespace testticket {

namespace {

using metier::Produit;

// The product comes back non-const, so that a caller can still add discount fields before it goes
// into a ticket. Amounts are in cents, and quantite is in grams when poids is true.
std::shared_ptr<Produit> Article(int64_t id, std::string code, std::string nom, int64_t quantite, int64_t prixReel,
                                 int64_t participation, int64_t montant, bool poids = false) {
    auto p = std::make_shared<Produit>();
    p->ID = id;
    p->Code = std::move(code);
    p->Nom = std::move(nom);
    p->Quantite = quantite;
    p->PrixReelCentimes = prixReel;
    p->ParticipationCentimes = participation;
    p->Montant = montant;
    p->VenduPoids = poids;
    return p;
}

// Indexed by article id less one, so the order ties each name to its row. The size must stay equal
// to the loop bound in VeryLongSample: a missing entry would be a null pointer, from which a
// std::string cannot be built.
const std::array<const char*, 50> kLongNames = {
    "Pommes",
    "Bananes",
    "Oranges",
    "Poisson au kilo",
    "Riz complet",
    "Pâtes bio",
    "Lait demi-écrémé",
    "Jus de pomme",
    "Café moulu",
    "Yaourts nature",
    "Beurre doux",
    "Fromage râpé",
    "Oeufs bio (6)",
    "Farine de blé",
    "Chocolat noir",
    "Huile d’olive",
    "Miel d'acacia",
    "Pain complet",
    "Tofu nature",
    "Pois chiches",
    "Lentilles corail",
    "Confiture fraise",
    "Compote de pommes",
    "Céréales bio",
    "Biscottes",
    "Sardines à l'huile",
    "Maïs en boîte",
    "Tomates pelées",
    "Sauce tomate",
    "Épinards frais",
    "Poivrons rouges",
    "Courgettes",
    "Aubergines",
    "Brocolis",
    "Carottes",
    "Chou-fleur",
    "Pommes de terre",
    "Haricots verts",
    "Champignons",
    "Salade verte",
    "Oignons jaunes",
    "Ail en gousse",
    "Gingembre frais",
    "Toasts apéritifs",
    "Crackers sarrasin",
    "Jambon blanc",
    "Blancs de poulet",
    "Œufs au plat",
    "Crème dessert",
    "Eau minérale",
};

// The values that replace those of a generated row; its id, code and name stay.
struct Special {
    int64_t id;
    int64_t quantite;
    int64_t prixReel;
    int64_t participation;
    int64_t montant;
    bool poids;
    // Sets only the percentage on the row; the reduced price must already be in montant, as in row
    // 2, where 100 becomes 50.
    bool remise;  // 50 % off
};

// Each id must lie in 1..50, because it is used as an index without a check.
const Special kSpecials[] = {
    {1, 2, 350, 100, 100, false, false},   {2, 1, 200, 100, 50, false, true},    {3, 3, 400, 150, 150, false, false},
    {4, 750, 800, 250, 250, false, false}, {9, 1, 360, 120, 70, false, true},    {10, 2, 240, 90, 90, false, false},
    {15, 1, 200, 80, 40, false, true},     {19, 2, 320, 120, 120, false, false}, {22, 1, 350, 100, 50, false, true},
    {35, 2, 200, 70, 70, false, false},    {37, 2, 200, 70, 70, false, false},   {41, 1500, 220, 80, 80, true, false},
    {42, 300, 150, 40, 40, true, false},   {43, 200, 200, 60, 10, true, true},   {46, 300, 700, 230, 230, true, false},
    {47, 400, 650, 210, 210, true, false}, {49, 2, 200, 80, 30, false, true},    {50, 6, 300, 100, 100, false, false},
};

}  // namespace

metier::Ticket FixedRecord() {
    metier::Ticket t;
    t.VenteID = 0;
    t.ClientID = 123;
    t.ClientInitiales = "DJ";
    t.PdvID = 1;
    t.PdvNom = "L'épicerie solidaire";
    t.PdvAdresse = "12 rue des Lilas";
    t.PdvCP = "75002";
    t.PdvVille = "Paris";
    t.PdvTel = "0102030405";
    t.PdvMail = "contact@epicerie-exemple.fr";
    t.PdvLastTicket = 12;
    t.Hote = "Caisse 1";
    // SampleTicket's change depends on this amount: 1000 paid less 888 due gives its Rendu of 112.
    t.PayEsp = 1000;
    t.BudgetRestant = 1560;
    return t;
}

metier::Ticket SampleTicket(bool isRemisePourcent, const support::Time& now) {
    metier::Ticket t = FixedRecord();
    auto bananes = Article(2, "67890", "Bananes", 1, 200, 100, 50);
    // Carries the discount both as a percentage and as an amount, so the line has one to print
    // whichever way isRemisePourcent selects. Montant (50) must differ from the participation
    // (100), or the receipt treats the line as undiscounted.
    bananes->RemisePourcent = 50;
    bananes->RemiseMontant = 50;
    t.Articles = {
        Article(1, "12345", "Pommes", 2, 350, 100, 100),
        bananes,
        Article(3, "54321", "Oranges", 3, 400, 150, 150),
        Article(4, "999111333", "Poisson au kilo", 750, 800, 250, 250, true),
    };
    // The sum of real prices: 2 x 350 + 200 + 3 x 400 + 0.75 x 800 = 2700.
    t.PrixTotal = 2700;
    // 200 + 50 + 450 + 187.5 for the 750 g of fish, rounded up to 888.
    t.ParticipationTotale = 888;
    t.Rendu = 112;
    t.Date = now;
    t.IsRemisePourcent = isRemisePourcent;
    return t;
}

metier::Ticket VeryLongSample() {
    metier::Ticket t = FixedRecord();
    for (int64_t id = 1; id <= 50; ++id) {
        // Ordinary rows: prices spread over 120..800 cents, participations over 30..250.
        const int64_t prix = 120 + (id * 97) % 681;
        // The remainder keeps the value in range and makes it wrap: id 5 gives 265 % 221 = 44,
        // hence 74.
        const int64_t participation = 30 + (id * 53) % 221;
        t.Articles.push_back(Article(id, std::to_string(10000 + id), kLongNames[static_cast<size_t>(id - 1)], 1, prix,
                                     participation, participation));
    }
    for (const Special& s : kSpecials) {
        // The ticket's articles are read-only through their pointers, so the row is copied,
        // changed and put back in the same place.
        auto line = std::make_shared<Produit>(*t.Articles[static_cast<size_t>(s.id - 1)]);
        auto& p = *line;
        p.Quantite = s.quantite;
        p.PrixReelCentimes = s.prixReel;
        p.ParticipationCentimes = s.participation;
        p.Montant = s.montant;
        p.VenduPoids = s.poids;
        if (s.remise) {
            p.RemisePourcent = 50;
        }
        t.Articles[static_cast<size_t>(s.id - 1)] = std::move(line);
    }
    t.PrixTotal = 27000;
    t.ParticipationTotale = 8088;
    t.Rendu = 7088;
    return t;
}

}  // namespace testticket
