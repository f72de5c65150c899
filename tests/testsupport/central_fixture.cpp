/*
 * Builds made-up shops and turns them into the JSON bodies a central server would send. Demo and
 * Sized fill a Fixture in a fixed order: the point of sale first, because users, products and
 * clients copy its ID, then the users, the catalogue and the clients. Nearly all values derive
 * from the record's index by remainders, so a test can predict them; only prices come from a
 * generator, which has a fixed seed. Render and RenderTension then read the finished data and
 * write it through Writer, which places the commas and escapes the strings.
 */
#include "testsupport/central_fixture.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <random>

#include <fmt/format.h>

namespace testsupport::central {

namespace {

// A small writer of JSON text, fast enough for answers of some 100 MB.
class Writer {
public:
    // The buffer grows when needed, so the size is only a hint that spares copies of large
    // answers.
    explicit Writer(size_t reserve) { out_.reserve(reserve); }

    // The bracket is itself a value and may need a comma before it, but the first thing inside
    // must not have one. Hence Sep comes before first_ is set.
    void Open(char c) {
        Sep();
        out_ += c;
        first_ = true;
    }
    void Close(char c) {
        out_ += c;
        // The closed object or list now counts as a value of its parent, so the next sibling gets
        // a comma, even after an empty list.
        first_ = false;
    }
    void Key(std::string_view k) {
        Sep();
        Str(k);
        out_ += ':';
        first_ = true;  // the value follows without a comma
    }
    void Int(int64_t v) {
        Sep();
        fmt::format_to(std::back_inserter(out_), "{}", v);
    }
    // The default format gives the shortest text that reads back as the same double, so 1.66 stays
    // 1.66. The value must be finite, as JSON has no infinity or NaN.
    void Num(double v) {
        Sep();
        fmt::format_to(std::back_inserter(out_), "{}", v);
    }
    void Bool(bool v) {
        Sep();
        out_ += v ? "true" : "false";
    }
    void Text(std::string_view s) {
        Sep();
        Str(s);
    }
    void Null() {
        Sep();
        out_ += "null";
    }

    // Picks the writer from the static type. Two calls between Open and Close with keys a and b
    // and values 1 and 2 give {"a":1,"b":2}.
    template <class T>
    void Field(std::string_view k, const T& v) {
        Key(k);
        // bool must be tested first: it is an integral type too, and would otherwise be written as
        // 0 or 1.
        if constexpr (std::is_same_v<T, bool>) {
            Bool(v);
        } else if constexpr (std::is_integral_v<T>) {
            Int(v);
        } else if constexpr (std::is_floating_point_v<T>) {
            Num(v);
        } else {
            // What is left must convert to a string_view.
            Text(v);
        }
    }

    // Moves the text out, so the writer is finished after this call.
    std::string Take() { return std::move(out_); }

private:
    // Called before each value or key. first_ is true at the start, after an opening bracket and
    // after a key, the three places where no comma may stand.
    void Sep() {
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
    }
    // Bytes from 0x20 up go out unchanged except for the quote and the backslash, so UTF-8 text is
    // not turned into escapes. The input has to be valid UTF-8 already.
    void Str(std::string_view s) {
        out_ += '"';
        for (char ch : s) {
            // Where char is signed, the bytes of an accented letter are negative and would pass
            // the test for control characters below.
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (c < 0x20) {
                        fmt::format_to(std::back_inserter(out_), "\\u{:04x}", c);
                    } else {
                        out_ += ch;
                    }
            }
        }
        out_ += '"';
    }

    std::string out_;
    bool first_ = true;
};

// The order matters: the last five entries, from index 20, are the produce that AddCatalogue marks
// as sold by weight. New names for packaged goods belong before them, and the 20 there must then
// move too.
constexpr std::string_view kNoms[] = {"Pâtes torsades",
                                      "Riz long",
                                      "Lentilles vertes",
                                      "Huile de tournesol",
                                      "Farine T55",
                                      "Sucre en poudre",
                                      "Lait demi-écrémé",
                                      "Café moulu",
                                      "Thé noir",
                                      "Confiture d'abricot",
                                      "Sardines à l'huile",
                                      "Thon au naturel",
                                      "Petits pois",
                                      "Haricots verts",
                                      "Tomates pelées",
                                      "Compote de pomme",
                                      "Biscuits secs",
                                      "Chocolat noir",
                                      "Savon de Marseille",
                                      "Lessive liquide",
                                      "Pommes",
                                      "Carottes",
                                      "Pommes de terre",
                                      "Oignons",
                                      "Bananes"};
constexpr std::string_view kCategories[] = {"Épicerie salée", "Épicerie sucrée",   "Boissons",       "Hygiène",
                                            "Entretien",      "Fruits et légumes", "Produits frais", "Conserves"};
constexpr std::string_view kPrenoms[] = {"Alice", "Bruno", "Chloé", "David", "Émilie", "Farid", "Gisèle", "Hugo"};
constexpr std::string_view kNomsClients[] = {"Martin", "Bernard", "Dubois", "Thomas",
                                             "Robert", "Richard", "Petit",  "Durand"};

// An EAN-13 made of a 12-digit body and its check digit.
std::string Ean13(int64_t body) {
    // The remainder keeps the body to 12 digits and the padding fills shorter ones, so the loop
    // can read exactly 12 characters. The body must not be negative.
    std::string s = fmt::format("{:012d}", body % 1000000000000LL);
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        // Counted from the left, digits weigh 1 and 3 in turn.
        sum += (s[static_cast<size_t>(i)] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten. For body
    // 200000000001 the sum is 2 + 3 = 5, so the check digit is 5.
    s += static_cast<char>('0' + (10 - sum % 10) % 10);
    return s;
}

// Reads f.pdv.ID, so AddPdv must have run. The record gets the digest, while the plain password
// stays beside it in the Account for tests that log in.
void AddUsers(Fixture& f) {
    auto add = [&](int64_t id, const char* login, const char* password, const char* nom, const char* prenom) {
        Account a;
        a.user.ID = id;
        a.user.Login = login;
        a.user.Password = MD5Hex(password);
        a.user.PdvID = f.pdv.ID;
        a.user.Nom = nom;
        a.user.Prenom = prenom;
        a.password = password;
        f.users.push_back(std::move(a));
    };
    add(1, "marie", "soleil", "Lambert", "Marie");
    add(2, "paul", "lune", "Garnier", "Paul");
}

void AddPdv(Fixture& f) {
    f.pdv.ID = 1;
    f.pdv.Nom = "Épicerie solidaire du Quai";
    f.pdv.Ligne1 = "12 quai des Tanneurs";
    f.pdv.Ligne2 = "Bâtiment B";
    f.pdv.CP = "69000";
    f.pdv.Ville = "Lyon";
    f.pdv.Tel = "04 00 00 00 00";
    f.pdv.Mail = "contact@epicerie.example";
    f.pdv.LastTicket = 100;
    f.pdv.MpR1 = "Chèque service";
    f.pdv.MpR2 = "Bon d'achat";
    f.pdv.Regroupe = true;
}

// Products, codes and stock; categories 1..nCat form a two-level tree.
void AddCatalogue(Fixture& f, int nProduits, int nCategories, std::mt19937& rng) {
    // The first categories, at most eight, take the fixed names and have no parent. nCategories
    // must be at least 1, since it is used as a divisor below.
    const int top = std::min<int>(nCategories, static_cast<int>(std::size(kCategories)));
    for (int c = 1; c <= nCategories; ++c) {
        metier::Categorie cat;
        cat.ID = c;
        if (c <= top) {
            cat.Libelle = std::string(kCategories[static_cast<size_t>(c - 1)]);
        } else {
            cat.Libelle = fmt::format("Rayon {}", c);
            // Spreads the others over the top level: with 12 categories, number 9 goes under 2 and
            // number 12 under 5. A parent always has a smaller ID than its child.
            cat.ParentID = 1 + (c % top);
        }
        cat.Stats = c % 2;
        f.categories.push_back(std::move(cat));
    }
    // Both bounds are included. The seed makes runs repeatable, but the standard leaves the
    // distribution's algorithm open, so another standard library may give other prices.
    std::uniform_int_distribution<int> cents(20, 900);
    f.produits.reserve(static_cast<size_t>(nProduits));
    f.codes.reserve(static_cast<size_t>(nProduits) * 2);
    f.stocks.reserve(static_cast<size_t>(nProduits) * 3);
    for (int i = 1; i <= nProduits; ++i) {
        Produit p;
        p.ID = i;
        p.Pdv = f.pdv.ID;
        // Gives 1 to nCategories, so each product points to an existing category.
        p.CatID = 1 + (i % nCategories);
        p.Nom = fmt::format("{} {}", kNoms[static_cast<size_t>(i) % std::size(kNoms)], i);
        p.DlcReq = i % 7 == 0;
        p.Tension = i % 25 == 0;
        p.VenduPoids = i % std::size(kNoms) >= 20;  // the fruit and vegetables
        const int prix = cents(rng);
        p.PrixVente = prix / 100.0;
        // The integer division comes first, to keep whole cents: a price of 500 gives 166, thus
        // 1.66 euros.
        p.Participation = (prix / 3) / 100.0;
        p.Poids = p.VenduPoids ? 1000 : 250;
        p.Fourn = i % 3 == 0 ? "Banque alimentaire" : "";
        p.PartPourcent = 30;
        p.Solidaire = i % 11 != 0;
        f.produits.push_back(std::move(p));

        // Two codes lead to each product: a 13-digit barcode and a short one such as p1 that is
        // easy to type in a test.
        f.codes.push_back(metier::Code{Ean13(2000000000000LL / 10 + i), i});
        f.codes.push_back(metier::Code{fmt::format("p{}", i), i});
        for (int k = 0; k < 3; ++k) {
            Stock s;
            // Three consecutive IDs per product, 3 to 5 for the first and 6 to 8 for the second,
            // so none is used twice.
            s.ID = static_cast<int64_t>(i) * 3 + k;
            s.ProduitID = i;
            s.Quantite = 5 + (i + k) % 40;
            // The same remainder as DlcReq, so the products that require this date have it on
            // their first row. Days stop at 28 to be valid in every month: product 7 gets
            // 2027-08-08.
            if (k == 0 && i % 7 == 0) {
                s.DLC = fmt::format("2027-{:02d}-{:02d}", 1 + i % 12, 1 + i % 28);
            }
            // The second row has the other date and the third row has neither, so each product
            // covers several cases.
            if (k == 1) {
                s.DLUO = fmt::format("2028-{:02d}-{:02d}", 1 + i % 12, 1 + i % 28);
            }
            f.stocks.push_back(std::move(s));
        }
    }
}

// Needs at least one category and one product, because tariffs pick theirs by remainder.
void AddClients(Fixture& f, int nClients, int nCategories, int nProduits) {
    f.clients.reserve(static_cast<size_t>(nClients));
    f.tarifs.reserve(static_cast<size_t>(nClients) * 2);
    for (int i = 1; i <= nClients; ++i) {
        Client c;
        // Client IDs start at 1001, which keeps them apart from the list index.
        c.ID = 1000 + i;
        c.Nom = std::string(kNomsClients[static_cast<size_t>(i) % std::size(kNomsClients)]);
        c.Prenom = std::string(kPrenoms[static_cast<size_t>(i) % std::size(kPrenoms)]);
        c.Email = i % 3 == 0 ? "" : fmt::format("client{}@exemple.test", c.ID);
        // Balances run from 5000 to 14500 cents in steps of 500.
        c.Solde = 5000 + (i % 20) * 500;
        c.Dated = "2020-01-01T00:00:00+01:00";
        c.Datef = "2099-12-31T00:00:00+01:00";
        c.Beneficiaire = i % 2;
        c.Organization = i % 4 == 0 ? "CCAS" : "Secours local";
        // Odd-numbered clients keep an empty optional, which Render has to write in its own way.
        if (i % 2 == 0) {
            c.DernierPassage = "2026-11-02T10:15:00+01:00";
        }
        c.Solidaire = i % 5 == 0;
        c.TauxSolidaire = c.Solidaire ? 10 : 0;
        c.PdvID = f.pdv.ID;
        c.Message = i % 6 == 0 ? "Penser à rendre le cabas" : "";
        for (int k = 0; k < 2; ++k) {
            Tarif t;
            t.ID = static_cast<int64_t>(i) * 2 + k;
            t.ClientID = c.ID;
            // Each client has one tariff for a category and one for a product. The target that
            // does not apply stays 0.
            if (k == 0) {
                t.CategorieID = 1 + (i % nCategories);
                t.Reduc = 50;
            } else {
                // The factor 7 scatters the products: client 1 gets product 8 and client 2 product
                // 15.
                t.Produit = 1 + (i * 7) % nProduits;
                t.QuantiteMax = 3;
                t.Reduc = 0;
            }
            t.Debut = "2020-01-01T00:00:00+01:00";
            t.Fin = "2099-12-31T00:00:00+01:00";
            f.tarifs.push_back(std::move(t));
        }
        f.clients.push_back(std::move(c));
    }
}

}  // namespace

// An MD5 digest has 16 bytes, so the text has 32 characters; the two-digit format keeps the
// leading zero of small bytes.
std::string MD5Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md.data(), &len, EVP_md5(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        fmt::format_to(std::back_inserter(out), "{:02x}", md[i]);
    }
    return out;
}

Fixture Fixture::Demo() {
    Fixture f;
    // Tests may depend on the generated prices, and changing the seed or the order of draws
    // changes them all.
    std::mt19937 rng(42);
    AddPdv(f);
    AddUsers(f);
    AddCatalogue(f, 300, 12, rng);
    AddClients(f, 40, 12, 300);
    // Tension history: some clients bought products under tension (every 25th).
    for (const Client& c : f.clients) {
        // The IDs 1002, 1005 and so on up to 1038 match, which makes 13 clients of 40. Products 25
        // and 50 are among those AddCatalogue flags as under tension.
        if (c.ID % 3 == 0) {
            f.tensions[c.ID] = {Tension{25, "2026-12-01T00:00:00+01:00", 2},
                                Tension{50, "2026-12-08T00:00:00+01:00", 1}};
        }
    }
    return f;
}

// Unlike Demo, this leaves the tension history empty. The count must be at least 1.
Fixture Fixture::Sized(int produits) {
    Fixture f;
    std::mt19937 rng(7);
    AddPdv(f);
    AddUsers(f);
    AddCatalogue(f, produits, 200, rng);
    // Half of one product rounds down to 0, hence the minimum of one client.
    AddClients(f, std::max(1, produits / 2), 200, produits);
    return f;
}

Fixture Fixture::OfSize(int produits) {
    // Any size up to and including 300 gives the full demo shop, so asking for 10 products still
    // yields 300.
    return produits <= 300 ? Demo() : Sized(produits);
}

// Each branch writes its keys by hand, and some differ from the member names, such as Ticket for
// LastTicket. A new field must therefore be added here as well to reach the client of the server.
std::string Fixture::Render(std::string_view endpoint) const {
    if (endpoint == "/pdv") {
        Writer w(512);
        w.Open('{');
        w.Field("ID", pdv.ID);
        w.Field("Nom", pdv.Nom);
        w.Field("Ligne1", pdv.Ligne1);
        w.Field("Ligne2", pdv.Ligne2);
        w.Field("CP", pdv.CP);
        w.Field("Ville", pdv.Ville);
        w.Field("Tel", pdv.Tel);
        w.Field("Mail", pdv.Mail);
        w.Field("Bloque", pdv.Bloque);
        w.Field("Attente", pdv.Attente);
        w.Field("Mixte", pdv.Mixte);
        w.Field("Ticket", pdv.LastTicket);
        w.Field("MpR1", pdv.MpR1);
        w.Field("MpR2", pdv.MpR2);
        w.Field("MpR3", pdv.MpR3);
        w.Field("MpR4", pdv.MpR4);
        w.Field("Regroupe", pdv.Regroupe);
        w.Close('}');
        return w.Take();
    }
    if (endpoint == "/user") {
        // A rough number of bytes per record, plus 2 for the brackets. The same estimate opens
        // each list below.
        Writer w(256 * users.size() + 2);
        w.Open('[');
        for (const Account& a : users) {
            w.Open('{');
            w.Field("Id", a.user.ID);
            w.Field("Pdv", a.user.PdvID);
            w.Field("Login", a.user.Login);
            // This is the digest. The plain password of the Account is not written.
            w.Field("Password", a.user.Password);
            w.Field("Nom", a.user.Nom);
            w.Field("Prenom", a.user.Prenom);
            w.Close('}');
        }
        w.Close(']');
        return w.Take();
    }
    if (endpoint == "/produit") {
        Writer w(330 * produits.size() + 2);
        w.Open('[');
        for (const Produit& p : produits) {
            w.Open('{');
            w.Field("ID", p.ID);
            w.Field("Pdv", p.Pdv);
            w.Field("CatID", p.CatID);
            w.Field("Nom", p.Nom);
            w.Field("DlcReq", p.DlcReq);
            w.Field("Tension", p.Tension);
            w.Field("Unite", p.Unite);
            w.Field("PrixVente", p.PrixVente);
            w.Field("Participation", p.Participation);
            w.Field("VenduPoids", p.VenduPoids);
            w.Field("Poids", p.Poids);
            w.Field("Fourn", p.Fourn);
            w.Field("FournPart", p.FournPart);
            w.Field("PartPourcent", p.PartPourcent);
            w.Field("Solidaire", p.Solidaire);
            w.Close('}');
        }
        w.Close(']');
        return w.Take();
    }
    if (endpoint == "/codes") {
        Writer w(48 * codes.size() + 2);
        w.Open('[');
        for (const metier::Code& c : codes) {
            w.Open('{');
            w.Field("Value", c.Value);
            w.Field("ProduitID", c.ProduitID);
            w.Close('}');
        }
        w.Close(']');
        return w.Take();
    }
    if (endpoint == "/stock") {
        Writer w(90 * stocks.size() + 2);
        w.Open('[');
        for (const Stock& s : stocks) {
            w.Open('{');
            w.Field("ID", s.ID);
            w.Field("ProduitID", s.ProduitID);
            w.Field("Quantite", s.Quantite);
            // A missing date goes out as an empty string, not as null or an absent key.
            w.Field("DLC", s.DLC);
            w.Field("DLUO", s.DLUO);
            w.Close('}');
        }
        w.Close(']');
        return w.Take();
    }
    if (endpoint == "/client") {
        Writer w(420 * clients.size() + 2);
        w.Open('[');
        for (const Client& c : clients) {
            w.Open('{');
            w.Field("ID", c.ID);
            w.Field("Nom", c.Nom);
            w.Field("Prenom", c.Prenom);
            w.Field("Email", c.Email);
            w.Field("Solde", c.Solde);
            w.Field("Dated", c.Dated);
            w.Field("Datef", c.Datef);
            w.Field("Beneficiaire", c.Beneficiaire);
            w.Field("Organization", c.Organization);
            // An object as a field value needs Key and then Open, as Field handles only simple
            // values.
            w.Key("DernierPassage");
            w.Open('{');
            // Without a visit the object still holds a time, the zero time of year 1, and only
            // Valid tells that it means nothing.
            w.Field("Time", c.DernierPassage.value_or("0001-01-01T00:00:00Z"));
            w.Field("Valid", c.DernierPassage.has_value());
            w.Close('}');
            w.Field("Solidaire", c.Solidaire);
            w.Field("TauxSolidaire", c.TauxSolidaire);
            w.Field("PdvID", c.PdvID);
            w.Field("Message", c.Message);
            w.Close('}');
        }
        w.Close(']');
        return w.Take();
    }
    if (endpoint == "/tarif") {
        Writer w(200 * tarifs.size() + 2);
        w.Open('[');
        for (const Tarif& t : tarifs) {
            w.Open('{');
            w.Field("ID", t.ID);
            w.Field("ClientID", t.ClientID);
            w.Field("CategorieID", t.CategorieID);
            w.Field("Produit", t.Produit);
            w.Field("QuantiteMax", t.QuantiteMax);
            w.Field("Reduc", t.Reduc);
            w.Field("Nprix", t.Nprix);
            w.Field("Debut", t.Debut);
            w.Field("Fin", t.Fin);
            w.Close('}');
        }
        w.Close(']');
        return w.Take();
    }
    if (endpoint == "/categories") {
        Writer w(80 * categories.size() + 2);
        w.Open('[');
        for (const metier::Categorie& c : categories) {
            w.Open('{');
            w.Field("ID", c.ID);
            w.Field("Libelle", c.Libelle);
            w.Field("ParentID", c.ParentID);
            w.Field("Stats", c.Stats);
            w.Close('}');
        }
        w.Close(']');
        return w.Take();
    }
    // No text at all, which a caller can tell from the "[]" of a known list without rows.
    return {};
}

std::string Fixture::RenderTension(int64_t clientID) const {
    Writer w(256);
    w.Open('[');
    // find is used because this method is const and operator[] would insert an entry. A client
    // without history skips the loop and leaves the list empty.
    if (auto it = tensions.find(clientID); it != tensions.end()) {
        for (const Tension& t : it->second) {
            w.Open('{');
            w.Field("produit_id", t.ProduitID);
            w.Field("jour", t.Jour);
            w.Field("qte_totale", t.QteTotale);
            w.Close('}');
        }
    }
    w.Close(']');
    return w.Take();
}

}  // namespace testsupport::central
